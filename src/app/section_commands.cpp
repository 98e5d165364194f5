// The section commands of the main window: the section list (Go To Section),
// renaming, deleting one or all sections and Rearrange Sections. The table
// work is the cassette's and the editing library's; here are the checks of
// the program's state, the questions and what the window shows afterwards.

#include "app/controller.h"
#include "audio/navigation.h"
#include "editing/rearrange_list.h"
#include "editing/rebuild_cassette.h"
#include "editing/section_delete.h"
#include "editing/section_entries.h"
#include "platform/file_system.h"

namespace quillon {

namespace {

// The name dialog's own texts.
const QString kNameCaption = QStringLiteral("New Section Name");
// %1 is the one-based section number, as the list shows it.
const QString kSectionPrompt = QStringLiteral("Enter New Name for Section #%1");

// The list window while it is open, on the controller's commands.
class ListSession : public SectionListSession {
public:
    // The list's rows count from 0, while the callbacks take section numbers counting from 1.
    ListSession(MeetingDocument& doc, std::function<void(int)> deleteSection, std::function<void(int)> rename)
        : m_doc(doc), m_delete(std::move(deleteSection)), m_rename(std::move(rename)) {}

    QStringList lines() const override {
        QStringList out;
        int k = 0;
        // Lines are numbered 1, 2, … in cassette order, with durations taken from the document's
        // section lengths.
        for (const SectionInfo& s : ReadSections(m_doc.cassette, &m_doc.lengths()))
            out << SectionListLine(++k, s.nameText, s.seconds);
        return out;
    }
    // Row 0 deletes section 1. The answer tells the list window whether any section is left to
    // show.
    bool deleteRow(int row) override {
        m_delete(row + 1);
        return m_doc.cassette.SectionCount > 0;
    }
    void renameRow(int row) override { m_rename(row + 1); }

private:
    MeetingDocument& m_doc;
    std::function<void(int)> m_delete;
    std::function<void(int)> m_rename;
};

}  // namespace

bool Controller::sectionEditAllowed() const {
    const Transport& t = *m_transport;
    // Paused states count as busy too, since a paused playback or take still holds a position in a
    // section.
    return !t.Busy() && !t.Playing && !t.Recording && !t.PlaybackPaused && !t.RecordingPaused;
}

void Controller::goToSection() {
    MeetingDocument& doc = document();
    Cassette& c = doc.cassette;
    if (!doc.state.CassetteIn || !sectionEditAllowed()) return;
    // The Sleep state from before the dialog is restored at the end, but only when no playback was
    // started meanwhile.
    const bool wasAsleep = c.Sleep();
    ListSession list(
        doc,
        [this](int n) {
            Cassette& cas = document().cassette;
            // Selecting n makes it the current section, so deleteCurrentSection removes it; with a
            // single section, whatever is current is deleted. Modified is set even when the user
            // answers No.
            if (cas.SectionCount > 1) m_transport->navigator().SelectSection(n);
            deleteCurrentSection();
            document().state.Modified = true;
        },
        [this](int n) {
            Cassette& cas = document().cassette;
            const auto r = cas.LookUp(n);
            if (!r) return;
            const QString text = m_options.prompts->sectionName(
                {kNameCaption, kSectionPrompt.arg(n), UserNameOf(DecodeNameText(r->nameText())).trimmed()});
            if (!text.isEmpty()) writeSectionName(n, text);
        });
    if (!list.lines().isEmpty()) {
        // The preselected row is the current section number minus 1. The chosen row is checked
        // against SectionCount, because deletions made in the dialog can shrink the list.
        const std::optional<int> row = m_options.prompts->chooseSection(list, c.MessageNumber() - 1);
        if (row && *row >= 0 && *row < c.SectionCount) m_transport->navigator().SelectSection(*row + 1);
    }
    if (wasAsleep && !m_transport->Playing) m_transport->sleep();
}

void Controller::editSectionName() {
    MeetingDocument& doc = document();
    Cassette& c = doc.cassette;
    if (!sectionEditAllowed()) return;
    const bool wasAsleep = c.Sleep();
    if (c.SectionCount > 0) {
        const int n = c.MessageNumber();
        const QString text =
            m_options.prompts->sectionName({kNameCaption, kSectionPrompt.arg(n), c.CurrentSectionName});
        if (!text.isEmpty()) writeSectionName(n, text);
    }
    // Set even after Cancel or when there are no sections.
    doc.state.Modified = true;
    if (wasAsleep) m_transport->sleep();
}

void Controller::writeSectionName(int n, const QString& name) {
    Cassette& c = document().cassette;
    // If the write fails, nothing on screen changes; the ticker is redrawn only when the renamed
    // section is the one shown.
    if (!c.WriteSectionName(n, name)) return;
    if (n != c.MessageNumber()) return;
    if (const auto r = c.LookUp(n)) m_transport->navigator().showSectionName(*r);
}

void Controller::deleteSection() {
    MeetingDocument& doc = document();
    Cassette& c = doc.cassette;
    if (c.SectionCount <= 0 || !sectionEditAllowed()) return;
    const bool wasAsleep = c.Sleep();
    // The level display is cleared both before and after the delete question and the deletion.
    clearLevelDisplay();
    deleteCurrentSection();
    clearLevelDisplay();
    doc.state.Modified = true;
    c.VorbisRateStale = true;
    if (wasAsleep) m_transport->sleep();
}

void Controller::deleteCurrentSection() {
    const MessageTable& m = messages();
    const MsgResult answer =
        m_options.prompts->show({m[51], m[50], MsgIcon::Question, MsgButtons::YesNo, MsgResult::No});
    Cassette& c = document().cassette;
    if (answer != MsgResult::Yes || c.SectionCount == 0) return;
    if (!DeleteCurrentSection(document()))
        m_options.prompts->error(messages()[0],
                                 RearrangeList::DefaultTexts()[RearrangeList::kDiskWriteError]);
    // Runs even after a failed delete, so the window matches what the cassette now holds.
    showSectionsChanged();
}

void Controller::showSectionsChanged() {
    MeetingDocument& doc = document();
    Cassette& c = doc.cassette;
    Transport& t = *m_transport;
    if (c.SectionCount > 0) {
        // Clamps the current number: for example, if the number is 5 and 4 sections are left,
        // section 4 is selected.
        t.navigator().SelectSection(qBound(1, c.MessageNumber(), c.SectionCount));
        t.enableSectionMenus(true);
        return;
    }
    // With no sections left, the counters reset, the ticker shows the file name followed by
    // message 52, and the section menus are disabled.
    c.resetCounters();
    m_view.setCounter(QStringLiteral("00:00 / 00:00"));
    t.showSectionLabel();
    m_view.setTicker(doc.TickerFileName() + doc.state.mnameTextColor1 + QLatin1Char(' ') + messages()[52],
                     false);
    t.setIdleButtons();
    t.updateSectionButtons();
    for (MenuItem item : {MenuItem::DeleteSection, MenuItem::DeleteAll, MenuItem::GoToSection,
                          MenuItem::Rearrange, MenuItem::EditSectionName})
        m_view.setMenuEnabled(item, false);
}

void Controller::deleteAllSections() {
    MeetingDocument& doc = document();
    Cassette& c = doc.cassette;
    // Only playing, recording and Busy block this command; a paused playback or take does not.
    if (m_transport->Playing || m_transport->Recording || doc.state.Busy) return;
    const MessageTable& m = messages();
    if (m_options.prompts->show({m[85], m[84], MsgIcon::Question, MsgButtons::YesNo, MsgResult::No}) !=
        MsgResult::Yes)
        return;
    // The stream is closed before the cassette is emptied and closed again afterwards.
    c.closeStream();
    // The empty cassette keeps the meeting's kind, so that its working files
    // and the kind the program reads from them stay in step.
    c.CreateEmpty(c.isVorbis());
    doc.state.Modified = true;
    c.VorbisRateStale = true;
    showSectionsChanged();
    c.closeStream();
}

void Controller::rearrangeSections() {
    MeetingDocument& doc = document();
    Cassette& c = doc.cassette;
    // Rearranging needs at least two sections.
    if (!sectionEditAllowed() || c.SectionCount < 2) return;
    RearrangeQuestion q;
    q.sections = ReadSections(c, &doc.lengths());
    q.compressed = c.isVorbis();
    q.bytesPerSecond = c.OneSecondBytes();
    q.c1 = doc.state.mnameTextColor1;
    q.c2 = doc.state.mnameTextColor2;
    // Exact length of a section's file in the working folder, or 0.0 when no totals are known.
    q.oggSeconds = [&doc](int number) {
        const auto t = doc.lengths().totals(doc.files.TempFolder() + WorkingFiles::sectionFileName(number));
        return t ? t->seconds : 0.0;
    };
    if (q.sections.empty()) return;
    m_options.prompts->rearrangeSections(
        q, [this](const std::vector<RebuildEntry>& entries) { return rebuildCassette(entries); });
    // Whatever the dialog did, the meeting counts as changed.
    doc.state.Modified = true;
    // The stream may have been opened while the dialog was reading sections.
    c.closeStream();
}

bool Controller::rebuildCassette(const std::vector<RebuildEntry>& entries) {
    MeetingDocument& doc = document();
    // Retries the rebuild after the working files move to a custom folder. The loop ends on
    // success, on any error other than NoRoom, or when the user declines or picks an unusable
    // folder.
    for (;;) {
        const RebuildResult r = RebuildCassette(doc, entries, m_options.prompts->progress());
        if (r.ok()) {
            showSectionsChanged();
            m_options.prompts->show(
                {messages()[0],
                 RearrangeList::DefaultTexts()[RearrangeList::kFileRearranged].arg(doc.state.CurrentQLNFile),
                 MsgIcon::Information, MsgButtons::Ok, MsgResult::Ok});
            return true;
        }
        if (r.error != RebuildError::NoRoom) {
            m_options.prompts->error(messages()[0],
                                     RearrangeList::DefaultTexts()[RearrangeList::kDiskWriteError]);
            return false;
        }
        if (!m_options.prompts->rearrangeLowDisk()) return false;
        const std::optional<QString> folder = m_options.prompts->chooseFolder(
            QStringLiteral("Custom temporary folder"), doc.files.TempFolder());
        // The folder must exist and must not be on a read-only medium.
        if (!folder || !FolderExists(*folder) || IsReadOnlyMedium(*folder)) return false;
        // The working files move there, as the settings dialog moves them.
        doc.files.setMode(TempFolderMode::Custom);
        doc.files.setCustomTempFolder(WithSlash(*folder));
        doc.files.requestMove();
        doc.files.setTempFolder(doc.files.CurrentFolder());
        // In the words the settings are loaded with, so that the folder
        // survives a crash before the settings are saved at exit.
        m_options.store->WriteSetting(QStringLiteral("TempFolderSelection"), QStringLiteral("USR"));
        m_options.store->WriteSetting(QStringLiteral("TempFolderCustom"), doc.files.customTempFolder());
    }
}

}  // namespace quillon
