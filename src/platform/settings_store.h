// The settings store: string values under keys, as the program has always kept
// them (product key, version key, old version keys). On Linux it is one INI
// file under the XDG config home, with each key kept as a group.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <memory>

class QSettings;

namespace quillon {

// Key paths, written with "/" between the parts. The version key is named
// after the program's version (QUILLON_VERSION, set by the build).
inline const QString kProductKey = QStringLiteral("Software/Orvalen/Quillon");
inline const QString kVersionKey = QStringLiteral("Software/Orvalen/Quillon/" QUILLON_VERSION);

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The value, or the empty string when the key or the value is missing.
    virtual QString value(const QString& key, const QString& name) const = 0;
    // Writes a value, creating the key; false when it could not be written.
    virtual bool setValue(const QString& key, const QString& name, const QString& v) = 0;
    virtual bool hasKey(const QString& key) const = 0;
    // Names of the values directly under key (not of sub-keys).
    virtual QStringList valueNames(const QString& key) const = 0;
    // Deletes the key with its values and sub-keys.
    virtual bool removeKey(const QString& key) = 0;
    virtual bool removeValue(const QString& key, const QString& name) = 0;
    // Picks up changes another process made (the single-instance hand-off).
    virtual void reload() {}
    // Writes made between these two reach the file together, at the end.
    virtual void beginBatch() {}
    virtual bool endBatch() { return true; }

    // The value of name under the version key; empty when missing.
    QString ReadSetting(const QString& name) const { return value(kVersionKey, name); }
    // Writes under the version key. Callers may ignore the result: a failed
    // write leaves the program with its in-memory value.
    bool WriteSetting(const QString& name, const QString& v) { return setValue(kVersionKey, name, v); }
};

// Groups the writes of one scope into one write of the file.
class SettingsBatch {
public:
    explicit SettingsBatch(SettingsStore& store) : m_store(store) { m_store.beginBatch(); }
    ~SettingsBatch() { m_store.endBatch(); }
    SettingsBatch(const SettingsBatch&) = delete;
    SettingsBatch& operator=(const SettingsBatch&) = delete;

private:
    SettingsStore& m_store;
};

// Settings that live as long as the object, for work that keeps none (tools).
class MemorySettingsStore : public SettingsStore {
public:
    QString value(const QString& key, const QString& name) const override;
    bool setValue(const QString& key, const QString& name, const QString& v) override;
    bool hasKey(const QString& key) const override;
    QStringList valueNames(const QString& key) const override;
    bool removeKey(const QString& key) override;
    bool removeValue(const QString& key, const QString& name) override;

private:
    std::map<QString, std::map<QString, QString>> m_keys;
};

// The real store, also used by tests on a file in a temporary folder.
class IniSettingsStore : public SettingsStore {
public:
    // Opens (or later creates) the INI file at path. A file that cannot be
    // parsed is moved aside to path + ".malformed" and the store starts empty.
    explicit IniSettingsStore(const QString& path);
    ~IniSettingsStore() override;

    // $XDG_CONFIG_HOME/Orvalen/Quillon.ini
    static QString defaultPath();

    QString value(const QString& key, const QString& name) const override;
    bool setValue(const QString& key, const QString& name, const QString& v) override;
    bool hasKey(const QString& key) const override;
    QStringList valueNames(const QString& key) const override;
    bool removeKey(const QString& key) override;
    bool removeValue(const QString& key, const QString& name) override;
    void reload() override;
    void beginBatch() override { ++m_batch; }
    bool endBatch() override;

    QString path() const { return m_path; }
    // The name the malformed file was moved to, or empty.
    QString setAsideFile() const { return m_setAside; }

private:
    bool commit();

    QString m_path;
    QString m_setAside;
    std::unique_ptr<QSettings> m_settings;
    int m_batch = 0;
};

}  // namespace quillon
