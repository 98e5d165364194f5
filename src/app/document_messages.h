// What the user is told of the meeting document, in the words of the message
// table, the conversion texts and the language file's "Save" section: the box
// for each of its failures, the save-error dialog's text and the notice after
// an export. The controller and qlntool show the same.
#pragma once

#include <QString>
#include <QStringList>

#include "document/document_error.h"
#include "platform/message_service.h"
#include "platform/message_table.h"

namespace quillon {

MessageBoxRequest DocumentErrorBox(const DocumentError& error, const MessageTable& messages,
                                   const ConversionTexts& conversion);

// The seven texts of the save-error dialog in English; the language file's
// "Save" section replaces them.
QStringList BuiltInSaveErrorTexts();
// The dialog's text when drive is too full to save on, and after any other
// failure; folder is where Export puts the files.
QString LowSpaceSaveErrorText(const QStringList& texts, const QString& drive, const QString& folder);
QString GeneralSaveErrorText(const QStringList& texts, const QString& folder);

// The notice after Export: the folder and the files put there.
MessageBoxRequest ExportedFilesBox(const QString& folder, const QStringList& files,
                                   const MessageTable& messages);

}  // namespace quillon
