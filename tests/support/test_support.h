// Shared test helpers.
#pragma once

#include <QByteArray>
#include <QString>

namespace quillon::test {

// Reads a whole file; empty when it cannot be read.
QByteArray readFile(const QString& path);

// Writes a whole file, creating missing folders; fails the test when it cannot.
void writeFile(const QString& path, const QByteArray& bytes);

}  // namespace quillon::test
