/*
 * Implements a one-column list model over a table's query result held as a snapshot: rows of a key
 * plus slices into one UTF-8 text buffer. open, apply and applyFirstRows replace the snapshot
 * inside a model reset; applyFirstRows may hold only the first rows while rowCount already counts
 * the rest. Any accessor that reaches past the read rows calls awaitRest, which runs the stored
 * callback once and relies on restRows to deliver the whole result. sort, insertRecord and
 * deleteCurrent first bring the rest, drop the whole-table mark and the title folds, then change
 * the snapshot with the matching model signals. closeHandingOver is the one path that empties the
 * model, optionally moving rows and texts to a taker first.
 */
#include "catalog/Query.h"

#include "base/Failure.h"
#include "catalog/Database.h"
#include "search/RussianCollator.h"

#include <QFileInfo>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>

using namespace Qt::StringLiterals;

Query::Query(QString name, Database& db, QString table, QueryFields fields, QObject* parent)
    : QAbstractTableModel(parent), m_name(std::move(name)), m_db(db), m_table(std::move(table)),
      m_fields(std::move(fields)) {}

void Query::setSql(QStringList lines, QStringList parameters) {
    // Closing before the statement changes keeps a shown snapshot from outliving the statement it
    // came from.
    close();
    m_sql = std::move(lines);
    m_parameters = std::move(parameters);
}

QString Query::statementText() const {
    return joinedLines(m_sql);
}

// Every line, the last included, gets CR LF, and an empty list gives an empty string; e.g.
// {"SELECT *", "FROM t"} becomes "SELECT *\r\nFROM t\r\n".
QString Query::joinedLines(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + u"\r\n"_s;
    return text;
}

void Query::open() {
    close();
    m_db.connect();
    QuerySnapshot::Reading how;
    how.rowsHint = m_rows.size();
    how.textFolder = QFileInfo(m_db.path()).absolutePath(); // kept: the list's texts may go to a file
    apply(QuerySnapshot::read(m_db.handle().getHandle(), joinedLines(m_sql), m_parameters, m_name, m_fields,
                              how));
}

Query::Snapshot Query::fetch(sqlite3* db, const QStringList& sql, const QStringList& parameters,
                             Snapshot::FoldedTitles* folded) const {
    QuerySnapshot::Reading how;
    how.rowsHint = m_rows.size();
    // The buffer hints come from the query's current result, read without changing it, which keeps
    // fetch const.
    how.textHint = m_text.capacity();
    how.folded = folded;
    return QuerySnapshot::read(db, joinedLines(sql), parameters, m_name, m_fields, how);
}

Query::Snapshot Query::fetchFirst(std::size_t rows) {
    m_db.connect();
    QuerySnapshot::Reading how;
    // The hint is capped at 1024 so a large row limit does not reserve that much up front; maxRows
    // still limits the read itself.
    how.rowsHint = std::min<std::size_t>(rows, 1024);
    how.maxRows = rows;
    return QuerySnapshot::read(m_db.handle().getHandle(), joinedLines(m_sql), m_parameters, m_name, m_fields,
                               how);
}

void Query::apply(Snapshot&& snapshot) {
    // A whole result: a rowCount of 0 gives no unread rows, so no callback is kept.
    applyFirstRows(std::move(snapshot), 0, nullptr);
}

void Query::applyFirstRows(Snapshot&& snapshot, int rowCount, std::function<void()> awaitRest) {
    beginResetModel();
    m_wholeTableAt.reset();
    // Rows counted but not yet delivered; e.g. 200 rows read of a rowCount of 5000 gives 4800,
    // while a rowCount at or below the snapshot's size gives 0.
    m_unread = std::max(0, rowCount - static_cast<int>(snapshot.rows.size()));
    // The callback is kept only while rows are missing, so awaitRest does nothing for a complete
    // result.
    m_awaitRest = m_unread > 0 ? std::move(awaitRest) : nullptr;
    m_rows = std::move(snapshot.rows);
    m_text = std::move(snapshot.text);
    m_textMapping = std::move(snapshot.textMapping);
    m_folds = std::move(snapshot.folds);
    m_titleLimit = snapshot.titleLimit;
    m_addressLimit = snapshot.addressLimit;
    m_active = true;
    // The first row becomes current, or none (-1) for an empty result.
    m_current = m_rows.empty() ? -1 : 0;
    endResetModel();
    emit dataChange();
}

std::optional<Query::Snapshot::FoldedTitles> Query::takeFoldedTitles() {
    // Hands over the folds made while reading and forgets them, so a later call computes them anew
    // through foldTitles, which gives nothing when titles may have been cut.
    if (m_folds)
        return std::exchange(m_folds, std::nullopt);
    return QuerySnapshot::foldTitles(m_rows, m_text, m_titleLimit);
}

Query::Snapshot Query::takeRows() {
    // Every row must be present before the hand-over, since closing discards the callback that
    // would bring the rest.
    awaitRest();
    Snapshot taken;
    // The limits are copied here because closeHandingOver moves only the rows, texts and mapping.
    taken.titleLimit = m_titleLimit;
    taken.addressLimit = m_addressLimit;
    closeHandingOver(&taken);
    return taken;
}

void Query::restRows(Snapshot&& whole) {
    const std::size_t shown = m_rows.size();
    // The rest joins in place only while the query is open and the whole result has exactly the
    // read plus the counted rows under the same column limits; e.g. 200 read and 4800 unread needs
    // 5000 rows.
    const bool same = m_active && whole.rows.size() == shown + std::size_t(m_unread) &&
                      whole.titleLimit == m_titleLimit && whole.addressLimit == m_addressLimit;
    if (!same) {
        apply(std::move(whole));
        return;
    }
    m_awaitRest = nullptr;
    m_rows = std::move(whole.rows);
    m_text = std::move(whole.text);
    m_textMapping = std::move(whole.textMapping);
    m_folds = std::move(whole.folds);
    // rowCount stays the same, since the delivered rows take the place of exactly the counted
    // ones, so no rows are inserted or removed.
    m_unread = 0;
    // Only the rows that had nothing to show change.
    if (m_rows.size() > shown)
        emit dataChanged(index(static_cast<int>(shown), 0), index(static_cast<int>(m_rows.size()) - 1, 0));
}

void Query::awaitRest() const {
    if (m_awaitRest)
        std::exchange(m_awaitRest, nullptr)();
}

void Query::close() {
    closeHandingOver(nullptr);
}

void Query::closeHandingOver(Snapshot* taker) {
    // These are reset even on a closed query, so a pending callback is dropped either way.
    m_wholeTableAt.reset();
    m_unread = 0;
    m_awaitRest = nullptr;
    if (!m_active)
        return;
    beginResetModel();
    m_active = false;
    if (taker) {
        // Moved out before the clears below, so the taker keeps the contents.
        taker->rows = std::move(m_rows);
        taker->text = std::move(m_text);
        taker->textMapping = std::move(m_textMapping);
    }
    m_folds.reset();
    m_rows.clear();
    m_text.clear();
    m_textMapping.reset();
    m_current = -1;
    endResetModel();
    emit closed();
}

void Query::setCurrentRow(int row) {
    // A row beyond those read brings the rest first, so the bounds check below sees the full
    // count.
    awaitRest(row);
    // An out-of-range row or the current one changes nothing and emits no signal.
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || row == m_current)
        return;
    m_current = row;
    emit dataChange();
}

QString Query::title(int row) const {
    awaitRest(row);
    return text(m_rows.at(static_cast<size_t>(row)).title);
}

QString Query::address(int row) const {
    awaitRest(row);
    return text(m_rows.at(static_cast<size_t>(row)).address);
}

bool Query::titleIsNull(int row) const {
    awaitRest(row);
    // A negative length marks NULL; a text that is present but empty has length 0 and does not
    // count as NULL here.
    return m_rows.at(static_cast<size_t>(row)).title.length < 0;
}

QString Query::currentText(const QString& field) const {
    // Field names compare case-insensitively; any other field gives an empty string.
    if (field.compare(m_fields.title, Qt::CaseInsensitive) == 0)
        return currentTitle();
    if (field.compare(m_fields.address, Qt::CaseInsensitive) == 0)
        return currentAddress();
    return {};
}

void Query::checkActive() const {
    if (!m_active)
        throw Failure(m_name + u": Cannot perform this operation on a closed dataset"_s);
}

void Query::sort(const QString& field) {
    checkActive();
    awaitRest();
    m_wholeTableAt.reset();
    // Any name other than the address field sorts by title.
    const bool byTitle = field.compare(m_fields.address, Qt::CaseInsensitive) != 0;
    // One sort key per row, then plain byte comparisons.
    m_folds.reset(); // in the file's order
    const RussianCollator collator;
    std::vector<QByteArray> keys;
    keys.reserve(m_rows.size());
    // Each key is computed once per row rather than once per comparison.
    for (const Row& row : m_rows)
        keys.push_back(collator.sortKey(text(byTitle ? row.title : row.address)));
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    // stable_sort keeps rows with equal keys in their previous relative order; afterwards order[i]
    // is the old row that goes to new position i.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });

    emit layoutAboutToBeChanged();
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    std::vector<int> position(m_rows.size()); // old row -> new row
    for (size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(m_rows[size_t(order[i])]);
        // position inverts order: e.g. order {2,0,1} gives position {1,2,0}, so old row 0 moves to
        // row 1.
        position[size_t(order[i])] = static_cast<int>(i);
    }
    m_rows = std::move(sorted);
    if (m_current >= 0)
        m_current = position[size_t(m_current)];
    // Persistent indexes held by views, such as the selection, are moved to their rows' new places
    // between layoutAboutToBeChanged and layoutChanged, as Qt's model contract requires.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& index : before)
        after << this->index(position[size_t(index.row())], index.column());
    changePersistentIndexList(before, after);
    emit layoutChanged();
    emit dataChange();
}

void Query::insertRecord(const QString& title, const QString& address) {
    checkActive();
    awaitRest();
    m_wholeTableAt.reset();
    m_folds.reset(); // the new row's is not among them
    QStringList columns, values;
    // The comma operator appends to both lists, so an empty text leaves its column out; with
    // neither text the statement uses DEFAULT VALUES.
    if (!title.isEmpty())
        columns << m_fields.title, values << title;
    if (!address.isEmpty())
        columns << m_fields.address, values << address;
    // The texts are bound as parameters, while the table and column names are formatted into the
    // statement text.
    const QString sql =
        columns.isEmpty()
            ? u"INSERT INTO %1 DEFAULT VALUES"_s.arg(m_table)
            : u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(m_table, columns.join(u", "_s),
                                                       QStringList(columns.size(), u"?"_s).join(u", "_s));
    SQLite::Database& db = m_db.handle();
    try {
        SQLite::Statement statement(db, sql.toStdString());
        for (int i = 0; i < values.size(); ++i)
            statement.bind(i + 1, values[i].toStdString());
        statement.exec();
    } catch (const SQLite::Exception& e) {
        throw Failure(QString::fromUtf8(e.what()));
    }

    Row row;
    // The file's new row id becomes the row's key, which deleteCurrent later matches against the
    // key field.
    row.key = db.getLastInsertRowid();
    // The file gets the full text, but the snapshot copy is cut to the column's declared length as
    // read does; left(-1) keeps the text whole.
    row.title = title.isEmpty() ? Slice{} : append(title.left(m_titleLimit < 0 ? -1 : m_titleLimit));
    row.address =
        address.isEmpty() ? Slice{} : append(address.left(m_addressLimit < 0 ? -1 : m_addressLimit));
    // The new row's index is the current count, with no rows pending since awaitRest ran above.
    const int at = recordCount();
    beginInsertRows({}, at, at);
    m_rows.push_back(row);
    endInsertRows();
    m_current = at;
    emit dataChange();
}

void Query::deleteCurrent() {
    checkActive();
    awaitRest();
    if (m_current < 0)
        throw Failure(m_name + u": No current record"_s);
    m_wholeTableAt.reset();
    int changes = 0;
    try {
        SQLite::Statement statement(
            m_db.handle(), u"DELETE FROM %1 WHERE %2 = ?"_s.arg(m_table, m_fields.key).toStdString());
        statement.bind(1, static_cast<std::int64_t>(m_rows[size_t(m_current)].key));
        changes = statement.exec();
    } catch (const SQLite::Exception& e) {
        throw Failure(QString::fromUtf8(e.what()));
    }
    // Zero changed rows means the key is no longer in the file; the snapshot is left unchanged.
    if (changes == 0)
        throw Failure(m_name + u": Row cannot be located for updating"_s);

    const int removed = m_current;
    m_folds.reset();
    beginRemoveRows({}, removed, removed);
    m_rows.erase(std::size_t(removed));
    endRemoveRows();
    // The row that took the deleted one's place becomes current, or the new last row when the last
    // was deleted; e.g. deleting row 4 of 5 makes row 3 current.
    m_current = m_rows.empty() ? -1 : std::min(removed, recordCount() - 1);
    emit dataChange();
}

QString Query::text(const Slice& slice) const {
    // Both a NULL slice (-1) and an empty one give an empty string.
    if (slice.length <= 0)
        return {};
    return QString::fromUtf8(m_text.constData() + slice.offset, slice.length);
}

Query::Slice Query::append(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // maxChars -1, because the caller has already cut the text.
    const Slice slice =
        QuerySnapshot::appendText(m_text, utf8.constData(), static_cast<int>(utf8.size()), -1);
    m_textMapping.reset(); // a text changed is a copy on the heap
    return slice;
}

int Query::rowCount(const QModelIndex& parent) const {
    // Counted but unread rows are included, so the view is sized for the whole result from the
    // start.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size()) + m_unread;
}

int Query::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

QVariant Query::data(const QModelIndex& index, int role) const {
    // A row still being read shows nothing: painting never waits for it.
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size()) ||
        (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    QString title = text(m_rows[static_cast<size_t>(index.row())].title);
    // Only tooltips ask the callback, and a non-empty answer replaces the title.
    if (role == Qt::ToolTipRole && m_toolTip)
        if (QString more = m_toolTip(title, address(index.row())); !more.isEmpty())
            return more;
    return title;
}

QVariant Query::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return m_fields.titleLabel;
    return QString();
}
