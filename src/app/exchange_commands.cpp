// The exchange commands of the main controller: compress and decompress the
// open meeting (`Compress1Click`), export its minutes and audio
// (`Export1Click`) and import an audio file as a new section (`Import1Click`).
// The work itself is the exchange library's; here the user is asked, the
// program is kept Busy while it runs, and what it did is shown.

#include <QDir>
#include <QFileInfo>

#include "app/controller.h"
#include "exchange/cassette_compression.h"
#include "exchange/import_job.h"

namespace quillon {

namespace {

// Keeps the program Busy (file commands and the transport wait) for a scope.
class BusyScope {
public:
    explicit BusyScope(MeetingDocument& document) : m_document(document) { m_document.setBusy(true); }
    ~BusyScope() { m_document.setBusy(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    MeetingDocument& m_document;
};

}  // namespace

bool Controller::exchangeAllowed() const {
    return fileCommandsAllowed() && !m_compression;
}

// Direction follows the cassette: a Vorbis cassette is decompressed, any other is compressed. It
// needs a cassette in and at least one section. The conversion runs after this returns, and
// `compressionFinished` gets its result. Busy is set by hand here, not with `BusyScope`, because
// it must stay set past the return until the job reports.
void Controller::compressMeeting() {
    if (!exchangeAllowed()) return;
    MeetingDocument& doc = document();
    Cassette& c = doc.cassette;
    if (!doc.state.CassetteIn || c.SectionCount < 1) return;
    const bool compressed = c.isVorbis();
    // These defaults are used as they stand when the prompt is skipped, that is, for a Vorbis
    // cassette already at 11025.
    CompressAnswer answer{c.SampleRate, doc.state.DefaultOggQuality};
    // There is nothing to choose when decompressing at the lowest rate.
    if (!(compressed && c.SampleRate == 11025)) {
        const auto chosen =
            m_options.prompts->chooseCompression({compressed, c.SampleRate, doc.state.DefaultOggQuality});
        // A cancelled prompt leaves without touching the document or the level display.
        if (!chosen) return;
        answer = *chosen;
    }
    clearLevelDisplay();
    // The job lives in `m_compression`, which makes `exchangeAllowed` false for as long as it
    // exists.
    m_compression = std::make_unique<CassetteCompression>(doc);
    m_compression->setProgress(m_options.prompts->progress());
    // Connected before the start call, so no `finished` signal from the job can be missed.
    connect(m_compression.get(), &CassetteCompression::finished, this,
            [this](const CompressionResult& result) { compressionFinished(result); });
    doc.setBusy(true);
    const bool started = compressed ? m_compression->startDecompress(answer.sampleRate)
                                    : m_compression->startCompress(answer.sampleRate, answer.quality);
    if (!started) {
        const CompressionError error = m_compression->error();
        // When the job fails to start it is dropped and Busy is cleared, so exchange commands are
        // allowed again.
        m_compression.reset();
        doc.setBusy(false);
        // A meeting without sections, cassette file or table has nothing to convert.
        switch (error.kind) {
            case CompressionErrorKind::NoSections:
            case CompressionErrorKind::NoCassette:
            case CompressionErrorKind::NoTable:
                return;
            default:
                // The message heading is chosen by direction, the same pair `compressionFinished`
                // picks from `result.compressing`.
                m_options.prompts->error(messages()[compressed ? 82 : 83], CompressionErrorText(error));
                return;
        }
    }
}

// Clears `m_compression` and Busy in every case, so exchange commands are allowed again. A
// cancellation shows nothing. Only success refreshes the display and marks the meeting changed.
void Controller::compressionFinished(const CompressionResult& result) {
    // The job is done with its signal; it goes once the signal returned.
    m_compression.release()->deleteLater();
    MeetingDocument& doc = document();
    doc.setBusy(false);
    if (!result.ok) {
        if (result.error.kind != CompressionErrorKind::Cancelled)
            m_options.prompts->error(messages()[result.compressing ? 83 : 82],
                                     CompressionErrorText(result.error));
        return;
    }
    showDocumentState();
    meetingChanged();
}

// Text is offered only with a cassette in and text present. Audio is offered on its own terms.
// `m_exportType` and `m_exportOggQuality` carry the last audio choices from one export to the
// next. The export runs to its end inside this call.
void Controller::exportMeeting() {
    if (!exchangeAllowed()) return;
    MeetingDocument& doc = document();
    const bool text = doc.state.CassetteIn && ExportJob::HasText(doc);
    const bool audio = ExportJob::HasAudio(doc);
    if (!text && !audio) return;
    Cassette& c = doc.cassette;
    ExportQuestion question;
    question.hasText = text;
    question.hasAudio = audio;
    question.sections = c.SectionCount;
    question.compressed = c.isVorbis();
    question.sampleRate = c.SampleRate;
    question.channels = c.Channels;
    question.bits = c.BitsPerSample;
    question.type = m_exportType;
    question.oggQuality = m_exportOggQuality;
    std::optional<ExportRequest> request = m_options.prompts->chooseExport(question);
    if (!request) return;
    if (request->audio) {
        m_exportType = request->type;
        // The Ogg quality is stored only when Ogg was chosen, so picking another type keeps the
        // last Ogg quality for next time.
        if (request->type == AudioFileType::Ogg) m_exportOggQuality = request->oggQuality;
    }
    ExportJob job(doc, messages());
    job.setProgress(m_options.prompts->progress());
    job.setSaveMeeting([this] { return saveCurrent(); });

    // The MP3 format is chosen once for all files of the export.
    if (request->audio && request->type == AudioFileType::Mp3 && !request->mp3Format) {
        // A rate or channel count of zero or less in the request means the cassette's own. For
        // example, a rate of 0 on a 22050 cassette gives 22050.
        const int rate = request->sampleRate > 0 ? request->sampleRate : c.SampleRate;
        const int channels = request->channels > 0 ? request->channels : c.Channels;
        const std::vector<Mp3Format> choices = Mp3Format::choices(rate, channels);
        // The preselection is the last entry in the list whose bitrate is at most 128, or entry 0
        // if none is. For bitrates 64, 128 and 192 that is index 1.
        int preselected = 0;
        for (std::size_t i = 0; i < choices.size(); ++i)
            if (choices[i].bitrate <= 128) preselected = int(i);
        request->mp3Format = m_options.prompts->chooseMp3Format(choices, preselected);
        // Declining the MP3 format drops only the audio; a requested text export goes on.
        if (!request->mp3Format) request->audio = false;
    }

    // Nothing is replaced without the user's word.
    QStringList targets;
    if (request->text && !request->textFile.isEmpty()) targets << request->textFile;
    // The audio file names depend on the settled request, so they are gathered only after the MP3
    // format is known.
    if (request->audio) targets << job.audioTargets(*request);
    const QStringList existing = ExportJob::ExistingFiles(targets);
    if (!existing.isEmpty()) {
        if (m_options.prompts->show(ExportJob::OverwritePrompt(existing, messages())) != MsgResult::Ok)
            return;
        // Writability is checked only for files that already exist and are to be replaced.
        if (const auto refused = ExportJob::CheckWritable(existing, messages())) {
            m_options.prompts->show(*refused);
            return;
        }
    }
    // Reached when declining the MP3 format left neither text nor audio.
    if (!request->text && !request->audio) return;

    ExportOutcome outcome;
    {
        BusyScope busy(doc);
        clearLevelDisplay();
        outcome = job.run(*request);
    }
    for (const MessageBoxRequest& box : outcome.messages) m_options.prompts->show(box);
    showDocumentState();
}

// Needs a cassette in. The dialog opens in the current folder, or in the meetings folder when that
// is empty. Only a successful import refreshes the display and marks the meeting changed.
void Controller::importAudio() {
    if (!exchangeAllowed()) return;
    MeetingDocument& doc = document();
    if (!doc.state.CassetteIn) return;
    QString folder = doc.files.CurrentFolder();
    if (folder.isEmpty()) folder = doc.files.MyMeetingsFolder();
    const std::optional<QString> chosen = m_options.prompts->importFileName(folder, doc.cassette.isVorbis());
    if (!chosen || !QFileInfo(*chosen).isFile()) return;
    const QString file = QFileInfo(*chosen).absoluteFilePath();
    // An empty source kind means the file is not a recognised audio file, and it is refused before
    // any job is made.
    if (ImportJob::SourceKind(file).isEmpty()) {
        m_options.prompts->show({QString(), messages()[111].arg(QDir::toNativeSeparators(file)),
                                 MsgIcon::Error, MsgButtons::Ok, MsgResult::Ok});
        return;
    }
    ImportOutcome outcome;
    {
        BusyScope busy(doc);
        clearLevelDisplay();
        ImportJob job(doc, messages());
        job.setProgress(m_options.prompts->progress());
        outcome = job.run(file);
    }
    for (const MessageBoxRequest& box : outcome.messages) m_options.prompts->show(box);
    if (outcome.imported) {
        showDocumentState();
        meetingChanged();
    }
}

}  // namespace quillon
