/*
 * Turns meeting-document failures and save or export outcomes into the user's words. Message boxes
 * take their text from numbered entries of the message table and from the conversion texts.
 * DocumentErrorBox maps each error kind to a caption, a text and an icon. The save-error dialog's
 * text is put together from a list of seven texts, either the built-in English ones or the
 * language file's, by LowSpaceSaveErrorText and GeneralSaveErrorText. ExportedFilesBox lists what
 * an export wrote.
 */
#include "app/document_messages.h"

namespace quillon {

namespace {

// Every text built here breaks its lines with CR LF.
const QString kNewLine = QStringLiteral("\r\n");

// Each box has only an Ok button, whose result is Ok, and shows the Error icon unless another is
// given.
MessageBoxRequest box(const QString& caption, const QString& text, MsgIcon icon = MsgIcon::Error) {
    return {caption, text, icon, MsgButtons::Ok, MsgResult::Ok};
}

}  // namespace

// m.text(n, arg) puts the argument into entry n, while the other cases append it after a space.
// CannotCreateFile breaks out to the final return, which also serves any kind the switch does not
// list.
MessageBoxRequest DocumentErrorBox(const DocumentError& error, const MessageTable& m,
                                   const ConversionTexts& conversion) {
    const QString& arg = error.argument;
    switch (error.kind) {
        case DocumentErrorKind::NotAMeetingFile:
            return box(m[71], m[70], MsgIcon::Warning);
        case DocumentErrorKind::MissingFile:
            return box(m[73], m[72] + QLatin1Char(' ') + arg, MsgIcon::Warning);
        case DocumentErrorKind::NoSpaceToUnpack:
            return box(m[74], m.text(75, arg) + kNewLine + m[76]);
        case DocumentErrorKind::CannotOpenCassette:
            return box(m[0], m[77] + QLatin1Char(' ') + arg);
        case DocumentErrorKind::CorruptMeetingFile:
            return box(m[0], m.text(111, arg));
        case DocumentErrorKind::CorruptTable:
            return box(m[0], m.text(41, arg), MsgIcon::Information);
        case DocumentErrorKind::ReadOnlyMedium:
            return box(m[78], m[79]);
        case DocumentErrorKind::SavedByMoving:
            return box(m[80], m.text(75, arg) + kNewLine + m[81]);
        case DocumentErrorKind::CannotOpenFile:
            return box(m[0], WorkingFileErrorText(WorkingFileError::CannotOpen, arg, conversion));
        case DocumentErrorKind::CannotCreateFile:
            break;
    }
    return box(m[0], WorkingFileErrorText(WorkingFileError::CannotCreate, arg, conversion));
}

// The order is fixed, because both builders pick entries by index. Entry 0 takes the drive in
// place of %1.
QStringList BuiltInSaveErrorTexts() {
    return {
        QStringLiteral("Low disk free space on drive: %1."),
        QStringLiteral(
            "No Meeting file was saved. You can close this dialog and try to save it on different drive."),
        QStringLiteral(
            "If there isn't enough free space on any drive available, You may Export Meeting file into"),
        QStringLiteral("OGG & RTF files to prevent loss of changes."),
        QStringLiteral(
            "If problem persists You may Export Meeting file into OGG & RTF files to prevent loss of data."),
        QStringLiteral("File will be exported in:"),
        QStringLiteral(
            "Note that Current file will be closed on Export. Note also that Export option is irreversible."),
    };
}

// Uses entries 0, 1, 2, 3, 5 and 6, with 3 and 5 on one line and the folder tab-indented on its
// own line. t must hold at least seven entries.
QString LowSpaceSaveErrorText(const QStringList& t, const QString& drive, const QString& folder) {
    return FillPlaceholder(t[0], drive) + kNewLine + t[1] + kNewLine + t[2] + kNewLine + t[3] +
           QLatin1Char(' ') + t[5] + kNewLine + QLatin1Char('\t') + folder + kNewLine + t[6] + kNewLine;
}

// Skips the low-space entries 0, 2 and 3, and gives the plain export advice of entry 4 instead.
QString GeneralSaveErrorText(const QStringList& t, const QString& folder) {
    return t[1] + kNewLine + t[4] + kNewLine + t[5] + kNewLine + QLatin1Char('\t') + folder + kNewLine +
           t[6] + kNewLine;
}

MessageBoxRequest ExportedFilesBox(const QString& folder, const QStringList& files, const MessageTable& m) {
    // Entry 101 takes the folder, and each file then follows on its own tab-indented line.
    QString text = m.text(101, folder) + kNewLine;
    for (const QString& f : files) text += QLatin1Char('\t') + f + kNewLine;
    return box(m[0], text, MsgIcon::Information);
}

}  // namespace quillon
