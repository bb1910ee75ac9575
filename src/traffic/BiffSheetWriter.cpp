/*
 * Turns a text file into a BIFF worksheet, one row per line and one cell per separated field. The
 * writer builds records in memory and put gathers them in pending_, so the order is create,
 * opening records, labels, end record, close. Labels take their position and alignment from the
 * writer's own state, which TextToXls sets beforehand. Failed opens, reads and writes surface as
 * FileError.
 */
#include "traffic/BiffSheetWriter.h"

#include "platform/Cp1252.h"
#include "platform/Errors.h"
#include "platform/Paths.h"

namespace yarvo {

void BiffSheetWriter::create(const QString &path) {
    // A run that threw midway can leave the file open with bytes pending; both are dropped here so
    // they cannot leak into the new sheet.
    if (file_.isOpen()) file_.close();
    pending_.clear();
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileError(QStringLiteral("No se puede crear %1: %2").arg(path, file_.errorString()));
}

void BiffSheetWriter::put(const QByteArray &bytes) {
    pending_ += bytes;
    // Blocks of at least 64 KiB go out whole; a smaller remainder stays in memory until close
    // writes it.
    if (pending_.size() >= 1 << 16) {
        if (file_.write(pending_) != pending_.size())
            throw FileError(QStringLiteral("Error de escritura en %1: %2").arg(file_.fileName(), file_.errorString()));
        pending_.clear();
    }
}

void BiffSheetWriter::close() {
    if (!file_.isOpen()) return;
    const bool ok = file_.write(pending_) == pending_.size() && file_.flush();
    pending_.clear();
    // Taken before closing, because closing the device clears its error text.
    const QString err = file_.errorString();
    file_.close();
    if (!ok) throw FileError(QStringLiteral("Error de escritura en %1: %2").arg(file_.fileName(), err));
}

void BiffSheetWriter::putLe16(QByteArray &b, quint16 v) const { b.append(char(v & 0xFF)).append(char(v >> 8)); }

QByteArray BiffSheetWriter::attributes() const {
    QByteArray a(3, '\0');
    a[2] = char(alignment);
    return a;
}

void BiffSheetWriter::WriteBofAndDimensions() {
    static const char bytes[] = "\x09\x08\x06\x00\x00\x02\x10\x00\x00\x00"
                                "\x00\x02\x0A\x00\x00\x00\xFF\xFF\x00\x00\x00\x01\x00\x00";
    // The explicit size is needed because the bytes contain zeros, which would end a plain C
    // string.
    put(QByteArray(bytes, 24));
}

void BiffSheetWriter::WriteColumnDefault(int first, int last) {
    if (first < 1) first = 1;
    if (last > 256) last = 256;
    const int triples = std::max(0, last - first);
    QByteArray r;
    putLe16(r, 0x0020);
    // The length covers two column words plus 3 bytes per triple: columns 1 to 20 give 19 triples,
    // so 4 + 57 = 61.
    putLe16(r, quint16(4 + 3 * triples));
    putLe16(r, quint16(first - 1));
    putLe16(r, quint16(last + 1));
    for (int i = 0; i < triples; ++i) r += attributes();
    put(r);
}

void BiffSheetWriter::WriteLabel(const QString &text) {
    // The record stores the text length in one byte, hence the cut at 255 characters.
    const QByteArray bytes = toCp1252(text.left(255));
    QByteArray r;
    putLe16(r, 0x0004);
    // The 8 fixed bytes are row, column, attributes and length byte (2 + 2 + 3 + 1), so "abc"
    // gives 11. Row and column count from 1 here but from 0 in the record.
    putLe16(r, quint16(bytes.size() + 8));
    putLe16(r, quint16(row - 1));
    putLe16(r, quint16(column - 1));
    r += attributes();
    r.append(char(bytes.size()));
    r += bytes;
    put(r);
}

void BiffSheetWriter::WriteEof() { put(QByteArray("\x0A\x00\x00\x00", 4)); }

namespace {

// Lines of a text file read a block at a time: CR LF, LF or CR ends a line, a
// last line without an end counts.
class LineSource {
public:
    explicit LineSource(QFile &f) : f_(f) {}
    bool next(QByteArray &line) {
        line.clear();
        for (;;) {
            // At end of file, leftover text still counts as a line; with none, the result is
            // false.
            if (pos_ == buf_.size() && !refill()) return !line.isEmpty();
            // The flag outlives the call and the block, so a CR LF pair split across two reads
            // still ends just one line.
            if (skipLf_) {
                skipLf_ = false;
                if (buf_[pos_] == '\n') {
                    ++pos_;
                    continue;
                }
            }
            qsizetype end = pos_;
            while (end < buf_.size() && buf_[end] != '\r' && buf_[end] != '\n') ++end;
            line.append(buf_.constData() + pos_, end - pos_);
            pos_ = end;
            if (end < buf_.size()) {
                skipLf_ = buf_[end] == '\r';
                ++pos_;
                return true;
            }
        }
    }

private:
    bool refill() {
        buf_ = f_.read(1 << 16);
        pos_ = 0;
        if (f_.error() != QFileDevice::NoError)
            throw FileError(QStringLiteral("Error de lectura en %1: %2").arg(f_.fileName(), f_.errorString()));
        return !buf_.isEmpty();
    }
    QFile &f_;
    QByteArray buf_;
    qsizetype pos_ = 0;
    bool skipLf_ = false;
};

}  // namespace

QString sheetTruncatedNotice(qint64 lines) {
    return QStringLiteral("Listado incompleto: la hoja admite %1 filas de %2").arg(kSheetMaxRows).arg(lines);
}

TextToXlsResult TextToXls(BiffSheetWriter &writer, const QString &separator, const QString &textPath,
                          const QString &xlsPath) {
    QFile text(textPath);
    if (!text.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("No se puede abrir %1: %2").arg(textPath, text.errorString()));
    writer.create(xlsPath);
    writer.WriteBofAndDimensions();
    writer.WriteColumnDefault(1, 20);
    writer.alignment = BiffSheetWriter::Alignment::Left;

    TextToXlsResult result;
    LineSource source(text);
    QByteArray line, following;
    bool have = source.next(line);
    int row = 1;
    while (have) {
        ++result.lines;
        const bool more = source.next(following);
        // Reading one line ahead tells a text that exactly fills the sheet from one that overflows
        // it.
        if (row == kSheetMaxRows && more) {
            // A 16-bit row number would wrap over the first rows: end with a notice instead.
            while (source.next(following)) ++result.lines;
            // Counts the line already held in following: with 3 lines beyond the limit, the loop
            // adds 2 and this adds the third.
            ++result.lines;
            writer.row = row;
            writer.column = 1;
            writer.WriteLabel(sheetTruncatedNotice(result.lines));
            result.truncated = true;
            break;
        }
        QString rest = fromCp1252(line);
        int column = 1;
        // With ";" as separator, "a;;b" fills columns 1 to 3 with an empty second cell, while "a;"
        // yields one cell. An empty line writes no label but still uses a row.
        while (!rest.isEmpty()) {
            QString cell;
            // An empty separator would match at position 0, so it is handled apart and the whole
            // line becomes one cell.
            const qsizetype at = separator.isEmpty() ? -1 : rest.indexOf(separator);
            if (at >= 0) {
                cell = rest.left(at);
                rest = rest.mid(at + 1);
            } else {
                cell = rest;
                rest.clear();
            }
            writer.row = row;
            writer.column = column;
            writer.WriteLabel(cell);
            ++column;
        }
        ++row;
        line.swap(following);
        have = more;
    }
    writer.WriteEof();
    writer.close();
    return result;
}

TextToXlsResult TextToXls(BiffSheetWriter &writer, const QString &separator) {
    const QString folder = programFolder();
    return TextToXls(writer, separator, folder + "temp3.txt", folder + "temp.xls");
}

}  // namespace yarvo
