// Errors provoked in a real database pass through the translation.

#include "platform/data/DataError.h"
#include "platform/data/DataSet.h"
#include "runtime/database/KXdbmsg.h"
#include "runtime/host/uGlobalEventHandler.h"
#include "tests/platform/data/FbFixture.h"

namespace {

// Runs a statement that is expected to fail and returns the translated error. The raiser becomes
// the object name of the query, so the error can carry it. The failed statement is undone with a
// retaining rollback, which keeps the transaction running for the next call.
QString failure(fbtest::EmbeddedDb &t, const QString &sql, const QString &raiser = QStringLiteral("qry"))
{
    db::Query q;
    q.setObjectName(raiser);
    q.setDatabase(&t.database);
    q.setSQL(sql);
    try {
        q.execQuery();
    } catch (const std::exception &e) {
        t.transaction.rollbackRetaining();
        return TranslateDbException(e);
    }
    // Reached when the statement went through. The test is marked as failed here, because the
    // empty text returned would not say why the comparison went wrong.
    ADD_FAILURE() << "no error: " << sql.toStdString();
    return {};
}

} // namespace

TEST(KXdbmsgReal, EmbeddedErrorsBecomeCleanCzechSentences)
{
    // Drops any host registered earlier. A registered program can change the wording for a broken
    // reference, and the sentences below are the general ones.
    TGeh::Initialize();
    fbtest::EmbeddedDb t;
    t.exec(QStringLiteral("create table SUBJEKT (ID integer not null, NAZEV varchar(40) not null, ICO varchar(8), "
                          "constraint PK_SUB primary key (ID))"));
    t.exec(QStringLiteral("create table FAKTURA (ID integer not null, ID_SUB integer, constraint PK_FAK primary key (ID), "
                          "constraint FK_FAK_SUB foreign key (ID_SUB) references SUBJEKT (ID))"));
    t.exec(QStringLiteral("create unique index IDX_SUB_PRO on SUBJEKT (ICO)"));
    // Two sentences on purpose: the result has to hold both, so the text may not be cut at the
    // first full stop.
    t.exec(QStringLiteral("create exception E_CASTKA 'Částka musí být kladná. Opravte ji.'"));
    t.exec(QStringLiteral("create procedure P_CHECK as begin exception E_CASTKA; end"));
    t.exec(QStringLiteral("insert into SUBJEKT values (1, 'Alfa', '123')"));
    t.exec(QStringLiteral("insert into FAKTURA values (1, 1)"));

    // The names of tables and constraints are chosen to match the translation tables. FAKTURA
    // becomes "Faktury", while PK_FAK has no text of its own and is shown as it is.
    EXPECT_EQ(failure(t, QStringLiteral("insert into FAKTURA values (1, 1)")),
              QStringLiteral("Pokus o uložení duplicitního záznamu v tabulce \"Faktury\" !\r\n(chyba: \"PK_FAK\")"));
    EXPECT_EQ(failure(t, QStringLiteral("insert into FAKTURA values (2, 99)")),
              QStringLiteral("Porušení závislosti na jiné tabulce v tabulce \"Faktury\" !\r\n(závislost: \"Faktura je závislá na "
                             "subjektu\")"));
    // The clash is on a plain unique index and not on a constraint, so Firebird reports a
    // different error that does not name the table, and another sentence is expected.
    EXPECT_EQ(failure(t, QStringLiteral("insert into SUBJEKT values (2, 'Beta', '123')")),
              QStringLiteral("Pokus o uložení duplicitní hodnoty.\r\n(chyba: \"Subjekty nesmí obsahovat 2 záznamy se stejnými "
                             "údaji IČO, provoz a ZÚJ!\")"));
    EXPECT_EQ(failure(t, QStringLiteral("execute procedure P_CHECK")), QStringLiteral("Částka musí být kladná. Opravte ji."));
    EXPECT_EQ(failure(t, QStringLiteral("insert into SUBJEKT (ID) values (3)")),
              QStringLiteral("Chybně vyplněný údaj \"NAZEV\" (hodnota *** null ***) !"));
    // The delete is on SUBJEKT, but the message names FAKTURA, the table whose row still refers to
    // it. The sentence is therefore the same as for the insert above.
    EXPECT_EQ(failure(t, QStringLiteral("delete from SUBJEKT where ID = 1")),
              QStringLiteral("Porušení závislosti na jiné tabulce v tabulce \"Faktury\" !\r\n(závislost: \"Faktura je závislá na "
                             "subjektu\")"));

    // A lock: a second connection updates a row the first holds.
    db::Database other;
    other.setDatabaseName(t.path());
    other.setParams(t.database.params());
    db::Transaction otherTr;
    other.open();
    other.setDefaultTransaction(&otherTr);
    otherTr.startTransaction();
    db::Query hold;
    hold.setDatabase(&t.database);
    hold.setSQL(QStringLiteral("update SUBJEKT set NAZEV = 'Drží' where ID = 1"));
    // The update is left uncommitted, so the row stays held while the second connection tries to
    // change it.
    hold.execQuery();
    db::Query clash;
    clash.setDatabase(&other);
    clash.setSQL(QStringLiteral("update SUBJEKT set NAZEV = 'Chce' where ID = 1"));
    try {
        clash.execQuery();
        ADD_FAILURE() << "no lock conflict";
    } catch (const std::exception &e) {
        EXPECT_EQ(TranslateDbException(e), QStringLiteral("Věta je uzamčena jiným uživatelem!"));
    }
}
