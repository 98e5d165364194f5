/*
 * Answers free-space, read-only and mount questions through a Volumes object that tests can swap
 * out. SystemVolumes asks statvfs, parses /proc/self/mountinfo to find the mount holding a path,
 * and reads removable flags under /sys/dev/block. FakeVolumes answers from folder prefixes a test
 * sets. The free functions go through volumes(), which returns the object given to setVolumes or
 * else one SystemVolumes kept for the whole run. Paths that do not exist yet are replaced by their
 * nearest existing folder in three of the four SystemVolumes queries.
 */
#include "platform/file_system.h"

#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/types.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

namespace quillon {

namespace {

// Not owned: whoever passes it to setVolumes keeps it alive until it is replaced or cleared.
Volumes* g_volumes = nullptr;

struct MountEntry {
    QString mountPoint;
    QString fsType;
    QString device;  // "major:minor"
};

// Unescapes the octal sequences mountinfo uses for blanks and the like.
QString unescapeMount(const QString& s) {
    QByteArray in = s.toUtf8(), out;
    for (int i = 0; i < in.size(); ++i) {
        // Takes exactly three octal digits after a backslash, so "My\040Disk" becomes "My Disk"; a
        // backslash without three valid digits is copied as it is. Working on UTF-8 bytes lets
        // other characters pass through unchanged.
        if (in[i] == '\\' && i + 3 < in.size()) {
            bool ok = false;
            const int v = in.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(in[i]);
    }
    return QString::fromUtf8(out);
}

// The mount with the longest mount point that is a prefix of path.
MountEntry findMount(const QString& path) {
    MountEntry best;
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly)) return best;
    // Symlinks are resolved so the path compares with the mount points the kernel lists; a path
    // that does not exist is only cleaned.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString target = canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
    const QByteArray all = f.readAll();
    for (const QByteArray& raw : all.split('\n')) {
        const QStringList fields = QString::fromUtf8(raw).split(QLatin1Char(' '));
        // Field 4 is the mount point and field 2 is major:minor; the file system type follows the
        // "-" separator, which comes after a variable number of optional fields. Short lines, such
        // as the empty one after the last newline, are skipped.
        if (fields.size() < 10) continue;
        const int sep = fields.indexOf(QStringLiteral("-"));
        if (sep < 0 || sep + 1 >= fields.size()) continue;
        const QString mp = unescapeMount(fields[4]);
        // The added "/" keeps /media/usbstick from counting as under /media/usb.
        const bool under =
            target == mp || mp == QLatin1String("/") || target.startsWith(mp + QLatin1Char('/'));
        // The longest matching mount point wins, and ">=" lets a later line with the same mount
        // point replace an earlier one: for /media/usb/notes with "/" and "/media/usb" listed, the
        // result is /media/usb. An unreadable mountinfo gives empty fields.
        if (under && mp.size() >= best.mountPoint.size()) {
            best.mountPoint = mp;
            best.device = fields[2];
            best.fsType = fields[sep + 1];
        }
    }
    return best;
}

bool readFlag(const QString& file) {
    QFile f(file);
    // Only content reading "1" after trimming counts; a missing or unreadable file counts as
    // false.
    return f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "1";
}

// The existing folder nearest to path (path itself, or one of its parents).
QString existingAncestor(const QString& path) {
    // For /home/u/new/sub where only /home/u exists, the walk stops at /home/u. The loop also ends
    // when the parent no longer changes, and an empty result becomes "/".
    QString p = QDir::cleanPath(path);
    while (!p.isEmpty() && !QFileInfo(p).exists()) {
        const QString up = QFileInfo(p).path();
        if (up == p) break;
        p = up;
    }
    return p.isEmpty() ? QStringLiteral("/") : p;
}

}  // namespace

qint64 SystemVolumes::freeBytes(const QString& path) const {
    struct statvfs st {};
    // An empty path asks about the home folder. f_bavail counts blocks free to unprivileged users;
    // times f_frsize, 1,000 blocks of 4,096 bytes give 4,096,000.
    const QByteArray p = QFile::encodeName(existingAncestor(path.isEmpty() ? QDir::homePath() : path));
    if (statvfs(p.constData(), &st) != 0) return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

bool SystemVolumes::isReadOnlyOrRemovable(const QString& folder) const {
    struct statvfs st {};
    const QByteArray p = QFile::encodeName(folder);
    // Asks statvfs about the folder itself, not its nearest existing parent.
    if (statvfs(p.constData(), &st) == 0 && (st.f_flag & ST_RDONLY)) return true;
    const MountEntry m = findMount(folder);
    // The iso9660 and udf file systems count even when the mount is not flagged read-only.
    if (m.fsType == QLatin1String("iso9660") || m.fsType == QLatin1String("udf")) return true;
    if (m.device.isEmpty()) return false;
    // A partition's removable flag sits on its parent disk.
    const QString sys = QStringLiteral("/sys/dev/block/") + m.device;
    return readFlag(sys + QStringLiteral("/removable")) || readFlag(sys + QStringLiteral("/../removable"));
}

bool SystemVolumes::isReadOnly(const QString& path) const {
    struct statvfs st {};
    const QByteArray p = QFile::encodeName(existingAncestor(path));
    return statvfs(p.constData(), &st) == 0 && (st.f_flag & ST_RDONLY);
}

QString SystemVolumes::mountPoint(const QString& path) const {
    const MountEntry m = findMount(existingAncestor(path));
    return m.mountPoint.isEmpty() ? QStringLiteral("/") : m.mountPoint;
}

qint64 FakeVolumes::freeBytes(const QString& path) const {
    // Paths under no prefix get 1 TiB (1,099,511,627,776 bytes). The longest matching prefix wins:
    // with "/" set to 10 and "/data" set to 5, "/data/x" gets 5.
    qint64 result = qint64(1) << 40;
    std::size_t bestLen = 0;
    for (const auto& [prefix, bytes] : m_free) {
        if (WithSlash(path).startsWith(WithSlash(prefix)) && std::size_t(prefix.size()) >= bestLen) {
            bestLen = std::size_t(prefix.size());
            result = bytes;
        }
    }
    return result;
}

namespace {
bool under(const QSet<QString>& folders, const QString& path) {
    // Both sides end in "/", so "/mnt/cd" does not cover "/mnt/cdrom", while a folder still covers
    // itself.
    const QString f = WithSlash(path);
    for (const QString& root : folders)
        if (f.startsWith(WithSlash(root))) return true;
    return false;
}
}  // namespace

bool FakeVolumes::isReadOnlyOrRemovable(const QString& folder) const {
    return under(m_readOnly, folder) || under(m_removable, folder);
}

bool FakeVolumes::isReadOnly(const QString& path) const {
    return under(m_readOnly, path);
}

QString FakeVolumes::mountPoint(const QString&) const {
    return QStringLiteral("/");
}

Volumes& volumes() {
    // Built on the first call and kept for the run; an object given to setVolumes takes
    // precedence.
    static SystemVolumes system;
    return g_volumes ? *g_volumes : system;
}

void setVolumes(Volumes* v) {
    g_volumes = v;
}

double FreeMiB(const QString& path) {
    const qint64 bytes = volumes().freeBytes(path);
    // An unknown size (-1) becomes 0; 3,145,728 bytes give 3.0.
    return bytes < 0 ? 0.0 : double(bytes) / 1048576.0;
}

bool IsCdRom(const QString& folder) {
    // Existence is checked first because isReadOnlyOrRemovable asks about the folder itself rather
    // than a parent.
    return FolderExists(folder) && volumes().isReadOnlyOrRemovable(folder);
}

bool IsReadOnlyMedium(const QString& path) {
    return volumes().isReadOnly(path);
}

qint64 FileSize(const QString& path) {
    const QFileInfo fi(path);
    // Folders and missing paths both give 0.
    return fi.exists() && fi.isFile() ? fi.size() : 0;
}

bool SetHidden(const QString& path) {
    return QFileInfo::exists(path);
}

bool ClearAttributes(const QString& path) {
    return QFileInfo::exists(path);
}

QString WithSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString DocumentsFolder() {
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when no documents location is known.
    if (docs.isEmpty()) docs = QDir::homePath();
    return WithSlash(docs);
}

QString SystemTempPath() {
    return WithSlash(QDir::tempPath());
}

bool FolderExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

}  // namespace quillon
