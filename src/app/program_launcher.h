// Starting an outside program (the desktop's volume control) without waiting
// for it: the program and its arguments are passed as a list, never through
// a shell.
#pragma once

#include <QString>
#include <QStringList>

namespace quillon {

class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // False when the program could not be started (not installed, say).
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
};

// QProcess::startDetached.
class DetachedLauncher : public ProgramLauncher {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override;
};

}  // namespace quillon
