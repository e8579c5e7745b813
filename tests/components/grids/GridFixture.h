#pragma once

// A grid over a real embedded database: items with the change fields, a selection table joined
// into a Boolean mark, the settings table from the project's DDL, and a second connection that
// reads what was committed.

#include "components/ADBGrid.h"
#include "components/ADBGridAddons20.h"
#include "platform/data/DataSet.h"
#include "platform/data/Script.h"
#include "tests/components/ComponentsEnvironment.h"
#include "tests/platform/data/FbFixture.h"
#include "tests/support/ModalWatcher.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace gridtest {

inline const QString kSelect = QStringLiteral(
    "select p.ID, p.NAZEV, p.NAZEV2, p.DATUM, p.CENA, p.ZMENIL, p.DAT_ZMEN, p.INFO_ZMEN, p.PROG_ZMEN,\n"
    "  (v.ID is not null) as OZNACEN\n"
    "from POLOZKA p\n"
    "left join VYBER v on (v.ID = p.ID) and (v.UZIV = :UZIV)\n"
    "order by p.ID");

struct GridDb {
    explicit GridDb(int rows = 300)
    {
        db::Script script(&t.database, &t.transaction);
        script.executeFile(QStringLiteral(KVOR_SOURCE_DIR "/runtime/database/KvorParams.sql"));
        t.exec(QStringLiteral("create table POLOZKA (ID integer not null primary key, NAZEV varchar(40), "
                              "NAZEV2 varchar(40), DATUM date, CENA numeric(10,2), ZMENIL varchar(20), "
                              "DAT_ZMEN timestamp, INFO_ZMEN varchar(20), PROG_ZMEN varchar(20))"));
        t.exec(QStringLiteral("create table VYBER (UZIV varchar(40) not null, ID integer not null, "
                              "constraint PK_VYBER primary key (UZIV, ID))"));
        t.exec(QStringLiteral("create table SUBJEKT (ID_SUB integer not null primary key, ID_SID integer, TYPSUB char(1), "
                              "NAZEV varchar(40), TYPZAR varchar(10))"));
        // NAZEV runs against ID so that a sort by it reverses the order; NAZEV2 is another key.
        t.exec(QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                              "insert into POLOZKA values (:i, 'Položka ' || lpad(%1 + 1 - :i, 6, '0'), "
                              "'Druhá ' || :i, dateadd(:i day to date '2020-01-01'), :i / 4.0, 'novak', "
                              "timestamp '2021-02-03 04:05:06', 'opraveno', 'KVOR'); i = i + 1; end end")
                   .arg(rows));
        ds.setObjectName(QStringLiteral("qryPolozky"));
        ds.setDatabase(&t.database);
        ds.setSelectSQL(kSelect);
        ds.paramByName(QStringLiteral("UZIV")).setValue(QStringLiteral("TESTER"));
    }

    // A quoted Czech column whose text runs against ID, read with a Czech alias and a Czech
    // relation alias.
    void useCzechNames()
    {
        t.exec(QStringLiteral("alter table POLOZKA add \"Malé\" varchar(10)"));
        t.exec(QStringLiteral("update POLOZKA set \"Malé\" = 'm' || lpad(1000 - ID, 4, '0')"));
        ds.close();
        ds.setSelectSQL(QStringLiteral("select \"č\".ID, \"č\".\"Malé\", 1 as \"Počet\"\n"
                                       "from POLOZKA \"č\"\n"
                                       "order by \"č\".ID"));
    }

    // Work of a second connection to the same database, committed at the end.
    void withOtherConnection(const std::function<void(db::Database &)> &work)
    {
        db::Database other;
        other.setDatabaseName(t.path());
        other.setParams(t.database.params());
        other.open();
        db::Transaction tr;
        tr.setDefaultDatabase(&other);
        other.setDefaultTransaction(&tr);
        tr.startTransaction();
        work(other);
        tr.commit();
        other.close();
    }

    // A count through a second connection: only committed rows.
    qint64 committedCount(const QString &sql)
    {
        qint64 n = 0;
        withOtherConnection([&](db::Database &other) {
            db::Query q;
            q.setDatabase(&other);
            q.setSQL(sql);
            q.execQuery();
            n = q.field(0)->asInt64();
            q.close();
        });
        return n;
    }

    // A statement run and committed by a second connection.
    void otherExec(const QString &sql)
    {
        withOtherConnection([&](db::Database &other) {
            db::Query q;
            q.setDatabase(&other);
            q.setSQL(sql);
            q.execQuery();
            q.close();
        });
    }

    fbtest::EmbeddedDb t;
    db::SqlDataSet ds;
};

// The host's login and program for the stored layouts and the marks of both generations.
struct HostLogin {
    HostLogin()
    {
        ADBGrid::GridUserLogin = QStringLiteral("TESTER");
        ADBGrid::GridProgramCode = QStringLiteral("TEST");
        ADBGridAddons20::DefaultUserLogin = QStringLiteral("TESTER");
        ADBGridAddons20::DefaultKodProg = QStringLiteral("TEST");
        ADBGridAddons::SelectionUserLogin = QStringLiteral("TESTER");
    }
    ~HostLogin()
    {
        ADBGrid::GridUserLogin.clear();
        ADBGrid::GridProgramCode.clear();
        ADBGridAddons20::Finalize();
        ADBGridAddons::SelectionUserLogin.clear();
    }
};

template <typename T>
using ModalAnswer = testsupport::ModalWatcher<T>;

} // namespace gridtest
