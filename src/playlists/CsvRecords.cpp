/*
 * Splits CSV text into records by walking it one character at a time, with flags for whether the
 * reader is inside quotes, whether the current field began with one and whether the record holds
 * anything yet. readPlain and readQuoted take turns as quotes open and close. endField and
 * endRecord hand each record to the callback along with the line it started on, so a quoted line
 * break inside a field does not shift that line number.
 */
#include "playlists/CsvRecords.h"

namespace {

class Reader {
public:
    Reader(const QString& text, const CsvRecords::Record& record, const CsvRecords::Unclosed& unclosed)
        : m_text(text), m_record(record), m_unclosed(unclosed) {}

    void read() {
        for (m_at = 0; m_at < m_text.size(); ++m_at) {
            if (m_quoted)
                readQuoted(m_text[m_at]);
            else
                readPlain(m_text[m_at]);
        }
        // A quote still open at the end drops the partial record and reports only the line where
        // it began. Otherwise the last record is ended, and after a trailing newline it is empty
        // and skipped.
        if (m_quoted)
            m_unclosed(m_recordLine);
        else
            endRecord();
    }

private:
    [[nodiscard]] QChar next() const { return m_at + 1 < m_text.size() ? m_text[m_at + 1] : QChar(); }

    void readQuoted(QChar c) {
        if (c == u'"') {
            // A doubled quote gives one quote character: `"a""b"` reads as a"b.
            if (next() == u'"') {
                m_field += u'"';
                ++m_at;
            } else {
                m_quoted = false;
            }
            return;
        }
        if (c == u'\n')
            ++m_line;
        // A CR is dropped only when an LF follows, so a CRLF inside quotes keeps only the LF,
        // while a lone CR stays.
        if (c != u'\r' || next() != u'\n')
            m_field += c;
    }

    void readPlain(QChar c) {
        if (c == u'\n') {
            endRecord();
            ++m_line;
            m_recordLine = m_line;
        } else if (c == u',') {
            endField();
            m_recordOpen = true;
        } else if (c == u'"' && m_field.trimmed().isEmpty() && !m_wasQuoted) {
            m_quoted = true;
            m_wasQuoted = true;
            m_recordOpen = true;
            m_field.clear();
        } else if (c != u'\r') {
            m_field += c;
            if (!c.isSpace())
                m_recordOpen = true;
        }
    }

    void endField() {
        m_fields.append(m_wasQuoted ? m_field : m_field.trimmed());
        m_field.clear();
        m_wasQuoted = false;
    }

    void endRecord() {
        endField();
        // A line of spaces never opens a record, and a line holding only `""` leaves one empty
        // field; both are skipped, but a lone comma gives two empty fields and is passed on.
        const bool blank = m_fields.size() == 1 && m_fields[0].isEmpty();
        if (m_recordOpen && !blank)
            m_record(m_recordLine, m_fields);
        m_fields.clear();
        m_recordOpen = false;
    }

    const QString& m_text;
    const CsvRecords::Record& m_record;
    const CsvRecords::Unclosed& m_unclosed;
    qsizetype m_at = 0;
    QStringList m_fields;
    QString m_field;
    bool m_quoted = false;     // inside a quoted field
    bool m_wasQuoted = false;  // the current field began with a quote
    bool m_recordOpen = false; // something of the current record has been read
    int m_line = 1;
    int m_recordLine = 1;
};

} // namespace

void CsvRecords::read(const QString& text, const Record& record, const Unclosed& unclosed) {
    Reader(text, record, unclosed).read();
}
