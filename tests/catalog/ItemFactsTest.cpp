#include "catalog/ItemFacts.h"
#include "support/TempCatalog.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(ItemFacts, KeepsLogosBesideTheListsWhichStayAsTheyAre) {
    TempCatalog db; // the sample catalog: six tables, no facts
    const QString tables = u"SELECT group_concat(name) FROM sqlite_master WHERE type = 'table'"_s;
    const QString before = db.scalar(tables);
    ItemFacts facts(db.path());
    EXPECT_TRUE(facts.logoOf(MediaKind::Radio, u"http://r.example/1"_s).isEmpty()); // an old file knows none

    // Only web addresses are kept as logos.
    for (const QString& bad : {u"javascript:alert(1)"_s, u"file:///etc/passwd"_s, u""_s})
        facts.setLogo(MediaKind::Radio, u"http://r.example/1"_s, bad);
    EXPECT_EQ(db.scalar(tables), before);

    facts.setLogo(MediaKind::Radio, u"http://r.example/1"_s, u"https://r.example/a.png"_s);
    facts.setLogo(MediaKind::Radio, u"http://r.example/1"_s, u"https://r.example/b.png"_s);
    EXPECT_EQ(facts.logoOf(MediaKind::Radio, u"http://r.example/1"_s), u"https://r.example/b.png"_s);
    EXPECT_TRUE(facts.logoOf(MediaKind::Tv, u"http://r.example/1"_s).isEmpty());
    EXPECT_EQ(db.scalar(tables), before + u",itemfacts,guidesources"_s);
    // The lists' own statements are untouched.
    EXPECT_EQ(db.scalar(u"SELECT count(*) FROM radiolist"_s), u"11"_s);
}

} // namespace
