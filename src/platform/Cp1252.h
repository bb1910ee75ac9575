#pragma once
// Windows-1252, the code page of every stored single-byte text.
#include <QByteArray>
#include <QString>

namespace yarvo {

QString fromCp1252(const QByteArray &bytes);
QString fromCp1252(const char *data, qsizetype size);
QChar cp1252ToChar(unsigned char byte);
// Characters without a Windows-1252 byte become '?'.
QByteArray toCp1252(const QString &text);
unsigned char charToCp1252(QChar c);

}  // namespace yarvo
