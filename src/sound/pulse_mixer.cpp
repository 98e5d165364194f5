/*
 * Reads and sets volumes through a shared libpulse connection: "master" is the default sink,
 * "input" the default source, and "wave" the loudest of this program's own playback streams.
 * connected() obtains the connection when it is missing or no longer ready, registers a link for
 * server events and records a baseline of all three levels. Each change event runs refresh(),
 * which reads the levels again and emits a signal only for those that differ from the last
 * reported value. Every read or write takes the connection lock, starts an asynchronous libpulse
 * operation and waits until its callback signals.
 */
#include "sound/pulse_mixer.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "sound/pulse_connection.h"

namespace quillon {

// Maps 0..kMaxVolume onto 0..PA_VOLUME_NORM, rounding to nearest, after clamping out-of-range
// levels; if kMaxVolume is 65535, level 65535 gives (65535*65536+32767)/65535 = 65536, which is
// PA_VOLUME_NORM.
pa_volume_t PulseVolume(int level) {
    level = std::clamp(level, 0, kMaxVolume);
    return static_cast<pa_volume_t>((quint64(level) * PA_VOLUME_NORM + kMaxVolume / 2) / kMaxVolume);
}

// The inverse rounding in 64 bits so the product cannot overflow; server volumes above
// PA_VOLUME_NORM are capped, so they read as kMaxVolume.
int LevelOfPulseVolume(pa_volume_t volume) {
    const quint64 level = (quint64(volume) * kMaxVolume + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM;
    return static_cast<int>(std::min<quint64>(level, kMaxVolume));
}

namespace {

// Names the server resolves to whatever device is currently the default, so queries follow a
// change of default.
constexpr char kDefaultSink[] = "@DEFAULT_SINK@";
constexpr char kDefaultSource[] = "@DEFAULT_SOURCE@";

// What one device query brings back.
struct DeviceVolume {
    explicit DeviceVolume(PulseConnection* c) : connection(c) {}
    PulseConnection* connection;
    // Stays false when the server reports no device, which makes the query fail.
    bool found = false;
    pa_cvolume volume{};
    QString description;
};

// Called once per result and then once more with eol set, at the end or on error; only that last
// call wakes the waiting thread.
void onSink(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    auto* q = static_cast<DeviceVolume*>(userdata);
    if (eol == 0 && info) {
        q->found = true;
        q->volume = info->volume;
        q->description = QString::fromUtf8(info->description);
    } else {
        q->connection->signal();
    }
}

void onSource(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* q = static_cast<DeviceVolume*>(userdata);
    if (eol == 0 && info) {
        q->found = true;
        q->volume = info->volume;
        q->description = QString::fromUtf8(info->description);
    } else {
        q->connection->signal();
    }
}

// The program's own playback streams.
struct OwnStreams {
    PulseConnection* connection;
    std::vector<std::pair<quint32, pa_cvolume>> streams;
};

// Keeps only inputs whose application id property matches this program's id and that carry a
// volume.
void onSinkInput(pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
    auto* q = static_cast<OwnStreams*>(userdata);
    if (eol != 0 || !info) {
        q->connection->signal();
        return;
    }
    const char* id = info->proplist ? pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_ID) : nullptr;
    if (id && std::strcmp(id, kPulseApplicationId) == 0 && info->has_volume)
        q->streams.emplace_back(info->index, info->volume);
}

// Lock held for all of these.
bool querySink(PulseConnection& c, DeviceVolume& q) {
    // Fails when the wait fails or when no sink came back.
    return c.wait(pa_context_get_sink_info_by_name(c.context(), kDefaultSink, &onSink, &q)) && q.found;
}

bool querySource(PulseConnection& c, DeviceVolume& q) {
    return c.wait(pa_context_get_source_info_by_name(c.context(), kDefaultSource, &onSource, &q)) && q.found;
}

bool queryOwnStreams(PulseConnection& c, OwnStreams& q) {
    // An empty list still counts as success.
    return c.wait(pa_context_get_sink_input_info_list(c.context(), &onSinkInput, &q));
}

int levelOf(const pa_cvolume& v) {
    // The loudest channel sets the level.
    return LevelOfPulseVolume(pa_cvolume_max(&v));
}

// Keeps the balance between the channels.
pa_cvolume scaled(pa_cvolume v, int level) {
    // pa_cvolume_scale sets the loudest channel to the target and scales the others in proportion:
    // channels at half and full norm, scaled to half norm, become a quarter and a half.
    pa_cvolume_scale(&v, PulseVolume(level));
    return v;
}

}  // namespace

PulseMixer::PulseMixer() = default;

PulseMixer::~PulseMixer() {
    // Drops the link so the event callback holding this cannot run after destruction.
    if (m_connection) m_connection->removeLink(m_link);
}

// A ready connection is kept; otherwise the old link is dropped, a connection is acquired afresh,
// and a new link is registered and subscribed.
bool PulseMixer::connected() {
    if (m_connection) {
        PulseConnection::Lock lock(*m_connection);
        if (m_connection->isReady()) return true;
    }
    if (m_connection) m_connection->removeLink(m_link);
    m_connection = PulseConnection::acquire();
    if (!m_connection) return false;
    m_link = m_connection->addLink([this](int bits) { onEvents(bits); });
    m_connection->subscribe(m_link);
    // What changes are measured against.
    m_master = readMaster();
    m_wave = readWave();
    m_input = readInput();
    return true;
}

void PulseMixer::onEvents(int bits) {
    // Forgets the connection so that the next connected() acquires a new one.
    if (bits & PulseConnection::kConnectionLost) {
        m_connection->removeLink(m_link);
        m_connection.reset();
        return;
    }
    if (bits & PulseConnection::kChanged) refresh();
}

void PulseMixer::refresh() {
    if (!connected()) return;
    // Copied first because the read calls overwrite the stored names.
    const QString output = m_outputName, input = m_inputName;
    const int master = readMaster();
    const int wave = readWave();
    const int in = readInput();
    // A failed read returns -1, which also differs from a real level and is emitted.
    if (master != m_master) emit masterVolumeChanged(master);
    if (wave != m_wave) emit waveVolumeChanged(wave);
    if (in != m_input) emit inputVolumeChanged(in);
    if (output != m_outputName || input != m_inputName) emit devicesChanged();
    m_master = master;
    m_wave = wave;
    m_input = in;
}

int PulseMixer::readMaster() {
    PulseConnection& c = *m_connection;
    PulseConnection::Lock lock(c);
    DeviceVolume q(&c);
    if (!querySink(c, q)) return -1;
    m_outputName = q.description;
    return levelOf(q.volume);
}

int PulseMixer::readWave() {
    PulseConnection& c = *m_connection;
    PulseConnection::Lock lock(c);
    OwnStreams q{&c, {}};
    if (!queryOwnStreams(c, q)) return -1;
    // With no own streams open, the level remembered on the connection is returned, or full volume
    // if none was ever set.
    if (q.streams.empty()) return c.waveVolume() >= 0 ? c.waveVolume() : kMaxVolume;
    int level = 0;
    for (const auto& stream : q.streams) level = std::max(level, levelOf(stream.second));
    // New streams follow a level set by another program, too.
    c.setWaveVolume(level);
    return level;
}

int PulseMixer::readInput() {
    PulseConnection& c = *m_connection;
    PulseConnection::Lock lock(c);
    DeviceVolume q(&c);
    if (!querySource(c, q)) return -1;
    m_inputName = q.description;
    return levelOf(q.volume);
}

int PulseMixer::outputVolume(VolumeTarget target) {
    if (!connected()) return -1;
    return target == VolumeTarget::Master ? readMaster() : readWave();
}

bool PulseMixer::setOutputVolume(VolumeTarget target, int level) {
    // Levels out of range are refused before any connection is attempted.
    if (level < 0 || level > kMaxVolume || !connected()) return false;
    PulseConnection& c = *m_connection;
    PulseConnection::Lock lock(c);
    if (target == VolumeTarget::Master) {
        DeviceVolume q(&c);
        if (!querySink(c, q)) return false;
        const pa_cvolume v = scaled(q.volume, level);
        PulseConnection::Answer answer{&c};
        return c.wait(pa_context_set_sink_volume_by_name(c.context(), kDefaultSink, &v,
                                                         &PulseConnection::onContextSuccess, &answer)) &&
               answer.success;
    }
    // Stored before the query, so streams opened later start at this level even if no stream
    // exists now or the query fails.
    c.setWaveVolume(level);
    OwnStreams q{&c, {}};
    if (!queryOwnStreams(c, q)) return false;
    bool ok = true;
    for (const auto& [index, volume] : q.streams) {
        const pa_cvolume v = scaled(volume, level);
        PulseConnection::Answer answer{&c};
        // Putting ok last keeps every remaining stream being set after one fails; the result is
        // true only if all succeeded.
        ok = c.wait(pa_context_set_sink_input_volume(c.context(), index, &v,
                                                     &PulseConnection::onContextSuccess, &answer)) &&
             answer.success && ok;
    }
    return ok;
}

int PulseMixer::inputVolume() {
    return connected() ? readInput() : -1;
}

bool PulseMixer::setInputVolume(int level) {
    if (level < 0 || level > kMaxVolume || !connected()) return false;
    PulseConnection& c = *m_connection;
    PulseConnection::Lock lock(c);
    DeviceVolume q(&c);
    if (!querySource(c, q)) return false;
    const pa_cvolume v = scaled(q.volume, level);
    PulseConnection::Answer answer{&c};
    return c.wait(pa_context_set_source_volume_by_name(c.context(), kDefaultSource, &v,
                                                       &PulseConnection::onContextSuccess, &answer)) &&
           answer.success;
}

QString PulseMixer::outputDeviceName() {
    // Refreshes the cached name when connected; otherwise the last known name is returned.
    if (connected()) readMaster();
    return m_outputName;
}

QString PulseMixer::inputDeviceName() {
    if (connected()) readInput();
    return m_inputName;
}

}  // namespace quillon
