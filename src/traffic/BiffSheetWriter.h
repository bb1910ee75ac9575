#pragma once
// A minimal BIFF worksheet of text cells, and the conversion of a separated
// text file into one. The writer's alignment outlives a conversion: the first
// conversion of a program run writes its column defaults with "general"
// alignment, every later one with "left", so the program keeps one writer.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

namespace yarvo {

class BiffSheetWriter {
public:
    enum class Alignment : quint8 { General = 0x00, Left = 0x01 };

    // The output file; created (over an existing one) by the caller. Throws FileError.
    void create(const QString &path);
    void close();  // throws FileError when the last bytes cannot be written

    void WriteBofAndDimensions();
    void WriteColumnDefault(int first, int last);
    void WriteLabel(const QString &text);  // at the current row and column
    void WriteEof();

    int row = 1;     // 1-based, 1..65536
    int column = 1;  // 1-based
    Alignment alignment = Alignment::General;

private:
    void put(const QByteArray &bytes);
    void putLe16(QByteArray &b, quint16 v) const;
    QByteArray attributes() const;
    QFile file_;
    QByteArray pending_;
};

// The highest row a sheet holds.
inline constexpr int kSheetMaxRows = 65536;
// Last cell text of a conversion cut at the last row.
QString sheetTruncatedNotice(qint64 lines);

struct TextToXlsResult {
    qint64 lines = 0;
    bool truncated = false;  // more lines than rows; the last row says so
};

// Converts the text file textPath (Windows-1252 lines) into the worksheet
// xlsPath: each line a row, each field (split at the first character of each
// occurrence of separator) a text cell. Throws FileError.
TextToXlsResult TextToXls(BiffSheetWriter &writer, const QString &separator, const QString &textPath,
                          const QString &xlsPath);
// The same with the program folder's "temp3.txt" and "temp.xls".
TextToXlsResult TextToXls(BiffSheetWriter &writer, const QString &separator);

}  // namespace yarvo
