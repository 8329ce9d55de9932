// The schema table is the one place the catalog's tables and columns are spelled: the sample
// catalog that ships with the program, and every new file, must have exactly those tables.
#include "catalog/CatalogSchema.h"
#include "support/TempCatalog.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Every table of a catalog file with its columns, as "table(column type [pk], …)", in name order.
QString shapeOf(const TempCatalog& db) {
    return db.scalar(
        u"SELECT group_concat(shape, '; ') FROM (SELECT m.name || '(' || "
        u"(SELECT group_concat(c.name || ' ' || c.type || CASE WHEN c.pk THEN ' pk' ELSE '' END, ', ') "
        u" FROM pragma_table_info(m.name) AS c) || ')' AS shape "
        u"FROM sqlite_master AS m WHERE m.type = 'table' AND m.name <> 'sqlite_sequence' ORDER BY m.name)"_s);
}

} // namespace

TEST(CatalogSchema, TheSampleCatalogAndNewFilesHaveExactlyTheSchemasTables) {
    QStringList expected;
    for (const ListTable& list : CatalogSchema::lists)
        expected << u"%1(key INTEGER pk, %2 TEXT(255), %3 TEXT(2048))"_s.arg(
            QString::fromLatin1(list.name), QString::fromLatin1(list.title),
            QString::fromLatin1(list.address));
    expected.sort();

    const TempCatalog sample;
    ASSERT_NE(sample.scalar(u"SELECT count(*) FROM bdf"_s), u"0"_s) << "the sample catalog was not read";
    EXPECT_EQ(shapeOf(sample), expected.join(u"; "_s));

    const TempCatalog fresh(QString::fromStdString(CatalogSchema::createStatements()));
    EXPECT_EQ(shapeOf(fresh), expected.join(u"; "_s));
}
