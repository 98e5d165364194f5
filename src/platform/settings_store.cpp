/*
 * Implements two settings stores: one over a QSettings INI file, where each key is a group and a
 * value is addressed as key/name, and one over nested maps in memory. The INI store writes the
 * file through sync after each change unless a batch is open. beginBatch counts up and endBatch
 * counts down, and only the write at depth zero reaches the file, so nested batches write once, at
 * the outermost end. Every writer of the memory store returns true.
 */
#include "platform/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace quillon {

namespace {

// Value names are plain words ("QLNX", "DefaultFont.Name"); a key is a group
// path. Empty parts would make QSettings address the wrong level.
QString fullName(const QString& key, const QString& name) {
    return key + QLatin1Char('/') + name;
}

}  // namespace

// The folder is made first so that QSettings can later write the file there. A file QSettings
// cannot parse is renamed aside, and a fresh QSettings on the same path then starts empty.
IniSettingsStore::IniSettingsStore(const QString& path) : m_path(path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    if (m_settings->status() == QSettings::FormatError) {
        // Keep the user's file for inspection instead of overwriting it.
        m_settings.reset();
        m_setAside = path + QStringLiteral(".malformed");
        // An older set-aside file is removed first because QFile::rename fails when the target
        // exists; if the rename still fails, m_setAside is left empty.
        QFile::remove(m_setAside);
        if (!QFile::rename(path, m_setAside)) m_setAside.clear();
        m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
}

IniSettingsStore::~IniSettingsStore() = default;

QString IniSettingsStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Orvalen/Quillon.ini");
}

QString IniSettingsStore::value(const QString& key, const QString& name) const {
    const QVariant v = m_settings->value(fullName(key, name));
    // An unquoted value with commas, edited by hand, comes back as a list.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QStringLiteral(", "));
    // A missing value is an invalid QVariant, whose toString is the empty string the interface
    // promises.
    return v.toString();
}

bool IniSettingsStore::commit() {
    // Inside a batch the file is written once, at its end.
    if (m_batch > 0) return true;
    // sync both writes pending changes and reads the file's changes; the status afterwards tells
    // whether that succeeded.
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

bool IniSettingsStore::endBatch() {
    // An endBatch without a matching beginBatch leaves the count at zero instead of going
    // negative, and still writes.
    if (m_batch > 0) --m_batch;
    return commit();
}

bool IniSettingsStore::setValue(const QString& key, const QString& name, const QString& v) {
    m_settings->setValue(fullName(key, name), v);
    return commit();
}

bool IniSettingsStore::hasKey(const QString& key) const {
    // allKeys inside the group also counts values in sub-groups, so a key holding only sub-keys
    // exists. beginGroup and endGroup must pair, as the prefix stays on m_settings for later
    // calls.
    m_settings->beginGroup(key);
    const bool found = !m_settings->allKeys().isEmpty();
    m_settings->endGroup();
    return found;
}

QStringList IniSettingsStore::valueNames(const QString& key) const {
    m_settings->beginGroup(key);
    // childKeys lists only values directly in the group, not those of sub-groups.
    const QStringList names = m_settings->childKeys();
    m_settings->endGroup();
    return names;
}

bool IniSettingsStore::removeKey(const QString& key) {
    // Removing a group path deletes its values and all its sub-groups.
    m_settings->remove(key);
    return commit();
}

bool IniSettingsStore::removeValue(const QString& key, const QString& name) {
    m_settings->remove(fullName(key, name));
    return commit();
}

void IniSettingsStore::reload() {
    // sync also writes changes made here that have not reached the file yet, even inside a batch.
    m_settings->sync();
}

}  // namespace quillon

namespace quillon {

QString MemorySettingsStore::value(const QString& key, const QString& name) const {
    // find instead of operator[] keeps a read from creating empty keys.
    const auto k = m_keys.find(key);
    if (k == m_keys.end()) return {};
    const auto v = k->second.find(name);
    return v == k->second.end() ? QString() : v->second;
}

bool MemorySettingsStore::setValue(const QString& key, const QString& name, const QString& v) {
    m_keys[key][name] = v;
    return true;
}

bool MemorySettingsStore::hasKey(const QString& key) const {
    const auto k = m_keys.find(key);
    // A key whose last value was removed stays in the map with an empty map, and counts as missing
    // here.
    return k != m_keys.end() && !k->second.empty();
}

QStringList MemorySettingsStore::valueNames(const QString& key) const {
    QStringList names;
    const auto k = m_keys.find(key);
    if (k != m_keys.end())
        for (const auto& [name, v] : k->second) names << name;
    return names;
}

bool MemorySettingsStore::removeKey(const QString& key) {
    m_keys.erase(key);
    return true;
}

bool MemorySettingsStore::removeValue(const QString& key, const QString& name) {
    const auto k = m_keys.find(key);
    // Removing a missing value, or one under a missing key, changes nothing and still returns
    // true.
    if (k != m_keys.end()) k->second.erase(name);
    return true;
}

}  // namespace quillon
