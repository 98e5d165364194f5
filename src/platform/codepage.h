// The 8-bit code page of texts stored as bytes (section names in meeting
// files, language sections without a byte-order mark). The files come from
// Windows systems with Western code pages, so Windows-1252 is used on every
// machine, whatever its locale.
#pragma once

#include <QByteArray>
#include <QString>

namespace quillon {

QString FromCodePage(const QByteArray& bytes);
// Characters Windows-1252 cannot hold become "?".
QByteArray ToCodePage(const QString& text);

}  // namespace quillon
