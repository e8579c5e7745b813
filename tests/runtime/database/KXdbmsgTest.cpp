/*
 * Checks the Czech sentences that TranslateDbException makes from error objects built by hand, so
 * no database is needed. An error is described by its class, its status codes, its message and the
 * name of the object that raised it, and the tables of cases vary these to show which of them
 * decides. The registered host also influences the result and is shared by the whole process, so
 * tests that depend on it first put it into a known state with TGeh::Initialize. The last tests
 * cover the lookup and parsing helpers and the hook through which the data layer uses the same
 * texts.
 */
#include "runtime/database/KXdbmsg.h"

#include "platform/core/Exception.h"
#include "platform/data/DataError.h"
#include "platform/data/ErrorText.h"
#include "runtime/host/uGlobalEventHandler.h"

#include <gtest/gtest.h>

using db::FirebirdError;

namespace {

// Takes the code first, whereas the exception takes the message first. The SQL code is fixed at 0,
// so the translation has to work from the status code and the text.
QString fib(qint64 code, const QString &message, const QString &raiser = QStringLiteral("qry"))
{
    return TranslateDbException(FirebirdError(message, code, 0, raiser));
}

// Registers a host with the program code for the life of the object.
struct Host {
    // The program code is what the tests need. The three callbacks are there to complete the
    // registration: a null database, a short user name and a colour left as it was.
    explicit Host(const QString &code)
    {
        TGeh::p_Inicialization(
            code, [](db::Database *&d) { d = nullptr; }, [](QString &s) { s = QStringLiteral("u"); }, [](QColor &) {});
    }
    // Runs on leaving the scope, also after a failed assertion, so a registered program cannot
    // change the sentences of the next test.
    ~Host() { TGeh::Initialize(); }
};

} // namespace

TEST(KXdbmsg, StatusCodesGiveTheirSentences)
{
    TGeh::Initialize();
    struct Case {
        // Some rows are decided by the code alone, such as 335544788 with the message "x". The
        // rows with 999 use a code without a sentence of its own, so they show what is recognised
        // from the message, and what falls through to "Chyba v databázi:".
        qint64 code;
        // Names beginning with E_ inside the message win over the status code: a lock conflict
        // that mentions E_FIR_CHYBISIDLO gives the sentence for that name, not the one for a
        // locked row. The search minds the case, so the lower-case e_neni_pravo_sap is passed
        // through as unknown.
        const char *message;
        // For an exception raised in a procedure, just its own text is expected: the number, the
        // name and the "At procedure" line are dropped. For a validation error the column loses
        // its table prefix, and the part in brackets is left out when the message gives no value.
        const char *text;
    } cases[] = {
        {335544345, "lock conflict on no wait transaction", "Věta je uzamčena jiným uživatelem!"},
        {335544336, "deadlock", "Věta je uzamčena jiným uživatelem!"},
        {335544665,
         "violation of PRIMARY or UNIQUE KEY constraint \"PK_FAK\" on table \"FAKTURA\"\r\nProblematic key value is (\"ID\" = 1)",
         "Pokus o uložení duplicitního záznamu v tabulce \"Faktury\" !\r\n(chyba: \"PK_FAK\")"},
        {335544466, "violation of FOREIGN KEY constraint \"FK_ZAR_ZUJ\" on table \"ZARIZENI\"",
         "Porušení závislosti na jiné tabulce v tabulce \"Zařízení\" !\r\n(závislost: \"FK_ZAR_ZUJ\")"},
        {335544466, "violation of FOREIGN KEY constraint \"FK_FAK_SUB\" on table \"FAKTURA\"",
         "Porušení závislosti na jiné tabulce v tabulce \"Faktury\" !\r\n(závislost: \"Faktura je závislá na subjektu\")"},
        {335544349, "attempt to store duplicate value (visible to active transactions) in unique index \"IDX_SUB_PRO\"",
         "Pokus o uložení duplicitní hodnoty.\r\n(chyba: \"Subjekty nesmí obsahovat 2 záznamy se stejnými údaji IČO, provoz a ZÚJ!\")"},
        {335544347, "validation error for column NAZEV, value \"*** null ***\"",
         "Chybně vyplněný údaj \"NAZEV\" (hodnota *** null ***) !"},
        {335544347, "validation error for column \"SUBJEKT\".\"NAZEV\", value \"*** null ***\"",
         "Chybně vyplněný údaj \"NAZEV\" (hodnota *** null ***) !"},
        {335544347, "validation error for column ICO, ", "Chybně vyplněný údaj \"ICO\" !"},
        {335544352, "no permission for read/select access to TABLE BANKA",
         "Pro vybranou akci nemáte nastavena práva! Kontaktujte správce databáze!\r\nTabulka: Banky\r\n\r\n"
         "no permission for read/select access to TABLE BANKA"},
        {335544721, "Unable to complete network request to host \"srv01\".\r\nFailed to establish a connection.",
         "Chyba při pokusu o připojení k síťovému počítači \"srv01\" !"},
        {335544472, "Your user name and password are not defined.",
         "Přihlašovací jméno a heslo nejsou definovány v seznamu uživatelů. Kontaktujte správce databáze!"},
        {335544517, "exception 3\r\nE_CHYBA\r\nČástka musí být kladná. Opravte ji.\r\nAt procedure 'P_X' line: 4, col: 7",
         "Částka musí být kladná. Opravte ji."},
        {335544517, "exception 5. Nelze uložit", "Nelze uložit"},
        {335544788, "x", "Vybranou akci může provádět pouze adminstrátor databáze."},
        {999, "Some other trouble", "Chyba v databázi:\r\nSome other trouble"},
        {999, "CANNOT DELETE FROM DATASET E_NENI_PRAVO_SAP", "Data jsou určena pouze pro čtení!"},
        {999, "cannot open backup file /x",
         "Zálohu nelze vytvořit. Překontrolujte nastavení cesty k adresáři pro uložení záloh a ověřte, zda máte dostatečná "
         "oprávnění k tomuto adresáři."},
        {335544345, "lock conflict E_FIR_CHYBISIDLO", "První výskyt konkrétního údaje IČO musí být sídlo s provozem 0!"},
        {335544517, "exception 1\r\nE_FIR_NELZESMAZATSIDLO\r\nx", "Nelze smazat sídlo firmy dokud existují provozovny!"},
        {999, "e_neni_pravo_sap", "Chyba v databázi:\r\ne_neni_pravo_sap"},
        {999, "E_NELZE_SMAZAT_SAP", "Nemáte právo smazat záznam, který je importovaný z IS SAP!"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fib(c.code, QString::fromUtf8(c.message)), QString::fromUtf8(c.text)) << c.message;
}

// A connection that broke in use is named as lost whichever network code leads the status; a
// connection that could not be made keeps its own sentence.
TEST(KXdbmsg, ABrokenConnectionIsNamedAsLost)
{
    TGeh::Initialize();
    const QString lost = QStringLiteral("Spojení se serverem bylo přerušeno!");
    const struct {
        // The complete list of codes, the leading one first. 335544721 leads in several rows:
        // followed by 335544734 it means a connection that was not made, followed by 335544726 or
        // 335544727 one that was lost.
        QVector<qint64> codes;
        // The message may say the opposite of the codes. "Failed to establish a connection."
        // together with a failed write is still expected to be reported as lost, so the codes have
        // to be looked at before the wording.
        const char *message;
        QString text;
    } cases[] = {
        {{335544726}, "Error reading data from the connection.", lost},
        {{335544727}, "Error writing data to the connection.", lost},
        {{335544721, 335544726}, "Unable to complete network request to host \"srv\".\r\nError reading data from the connection.", lost},
        {{335544741}, "connection lost to database", lost},
        {{335544648}, "Connection lost to pipe server", lost},
        {{335544856}, "connection shutdown", lost},
        {{335544721, 335544734}, "Unable to complete network request to host \"srv01\".\r\nFailed to establish a connection.",
         QStringLiteral("Chyba při pokusu o připojení k síťovému počítači \"srv01\" !")},
        {{335544722}, "Network error", QStringLiteral("Chyba síťového připojení!")},
        {{335544648, 335544727}, "Connection lost to pipe server", lost},
        // A write on the connection failed: it broke in use, whichever network code leads.
        {{335544722, 335544727}, "Failed to establish a connection.", lost},
        {{335544721, 335544727}, "Unable to complete network request to host \"srv01\".", lost},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TranslateDbException(FirebirdError(QString::fromUtf8(c.message), c.codes.first(), -902, QStringLiteral("qry"), c.codes)),
                  c.text)
            << c.message;
}

TEST(KXdbmsg, BrokenReferenceDependsOnTheProgramAndTheRaiser)
{
    const QString msg = QStringLiteral("violation of FOREIGN KEY constraint \"FK_SML_SUB\" on table \"SMLOUVA\"");
    {
        // Registered until the end of this block. Both checks inside use the same error and differ
        // in the raiser alone.
        Host host(QStringLiteral("mavet"));
        // The raiser's name marks a delete, so the sentence says that the record cannot be
        // deleted.
        EXPECT_EQ(fib(335544466, msg, QStringLiteral("qryDeleteQuery")),
                  QStringLiteral("Záznam nelze smazat kvůli porušení závislosti na jiné tabulce v tabulce \"Smlouvy\" !\r\n"
                                 "(Smlouva je závislá na subjektu)"));
        // Any other raiser gives the wording for saving; this one also adds the hint about the F6
        // key, separated by an empty line.
        EXPECT_EQ(fib(335544466, msg, QStringLiteral("setSubjektSidloView")),
                  QStringLiteral("Záznam nelze uložit kvůli porušení závislosti na jiné tabulce v tabulce \"Smlouvy\" !\r\n"
                                 "(Smlouva je závislá na subjektu)\r\n\r\nPro zjištění výskytu subjektu stiskněte nad "
                                 "subjektem klávesu F6."));
    }
    // Same message and same raiser as in the first check, but the host is gone with its block. The
    // general sentence returns, so the raiser's name has an effect only together with the program.
    EXPECT_EQ(fib(335544466, msg, QStringLiteral("qryDeleteQuery")),
              QStringLiteral("Porušení závislosti na jiné tabulce v tabulce \"Smlouvy\" !\r\n(závislost: \"Smlouva je závislá na "
                             "subjektu\")"));
}

TEST(KXdbmsg, OtherExceptionClasses)
{
    // These errors carry no status code, so the wording of the message is all there is to go by.
    // The quoted value or field name has to be carried over unchanged into the Czech sentence.
    struct Case {
        const char *message;
        const char *text;
    } dataSet[] = {
        {"Cannot modify a read-only dataset", "Data jsou určena pouze pro čtení!"},
        {"Field 'NAZEV' must have a value", "Údaj 'NAZEV' musí být vyplněn!"},
        {"'12a' is not a valid integer value for field 'ID'", "Údaj '12a' není číselná hodnota!"},
        {"'1,2,3' is not a valid floating point value for field 'CENA'", "Údaj '1,2,3' není číselná hodnota!"},
        {"'31.2.' is not a valid date for field 'DATUM'", "Údaj '31.2.' není správně zadané datum!"},
        {"Something else", "Something else"},
    };
    // A message that is not recognised comes back as it is, without the "Chyba v databázi:"
    // heading that an unknown Firebird error gets.
    for (const Case &c : dataSet)
        EXPECT_EQ(TranslateDbException(db::DatabaseError(QString::fromUtf8(c.message))), QString::fromUtf8(c.text));
    // The message is put in brackets behind the general sentence; the number 112 does not appear
    // in it.
    EXPECT_EQ(TranslateDbException(EInOutError(QStringLiteral("Disk full"), 112)),
              QStringLiteral("Chyba vstupu nebo výstupu. (Disk full)"));
    EXPECT_EQ(TranslateDbException(Exception(QStringLiteral("Obyčejná"))), QStringLiteral("Obyčejná"));
    // An exception from outside the program's own classes falls back to what() and so still gives
    // a usable text.
    EXPECT_EQ(TranslateDbException(std::runtime_error("plain")), QStringLiteral("plain"));

    using Entry = db::EngineError::Entry;
    EXPECT_EQ(TranslateDbException(db::EngineError(QStringLiteral("x"), {Entry{9729, {}}})), QStringLiteral("Duplicita dat."));
    // The first entry says that the record is locked, but the user stands in the third. All
    // entries have to be searched, and the name is shown in upper case.
    EXPECT_EQ(TranslateDbException(db::EngineError(QStringLiteral("x"),
                                                   {Entry{10241, {}}, Entry{1, {}}, Entry{2, QStringLiteral("User: novak")}})),
              QStringLiteral("Záznam blokuje uživatel 'NOVAK'."));
    // For an unknown number the message is kept and the number is added in brackets, so that it
    // can still be looked up.
    EXPECT_EQ(TranslateDbException(db::EngineError(QStringLiteral("Chyba"), {Entry{77, {}}})), QStringLiteral("Chyba(Chyba: 77)"));
}

TEST(KXdbmsg, NamesAndQuotedTexts)
{
    // The lookup ignores case. A name without an entry comes back unchanged, so callers can use
    // the result without checking whether a translation was found.
    EXPECT_EQ(TranslateTableName(QStringLiteral("faktura")), QStringLiteral("Faktury"));
    EXPECT_EQ(TranslateTableName(QStringLiteral("KVOR$PROGRAM")), QStringLiteral("KVOR$PROGRAM"));
    EXPECT_EQ(TranslateTableName(QStringLiteral("NEZNAMA")), QStringLiteral("NEZNAMA"));
    EXPECT_EQ(TranslateConstraintName(QStringLiteral("FK_ZAR_ZUJ")), QStringLiteral("FK_ZAR_ZUJ"));
    // The beginning of the text is enough to show that the entry was found; "Subjekty" has exactly
    // 8 characters.
    EXPECT_EQ(TranslateIndexName(QStringLiteral("idx_sub_pro")).left(8), QStringLiteral("Subjekty"));
    // Pins the number of entries in both tables, so one lost by accident is noticed. Adding an
    // entry means changing the number here as well.
    EXPECT_EQ(TableNameTexts().size(), 87);
    EXPECT_EQ(ConstraintTexts().size(), 84);

    struct Case {
        const char *text;
        // Counts quoted pieces from 1. In "a 'b' c 'd' e" the second piece is d and not the text
        // between the two pairs, because each piece uses up its closing quote. Position 0, a
        // position past the last piece and a quote that is not closed all give an empty text.
        int n;
        const char *result;
    } quoted[] = {{"a 'b' c 'd' e", 1, "b"}, {"a 'b' c 'd' e", 2, "d"}, {"a 'b' c", 2, ""},
                  {"no quotes", 1, ""},      {"a 'b'", 0, ""},          {"open 'only", 1, ""}};
    for (const Case &c : quoted)
        EXPECT_EQ(ExtractQuotedText(QString::fromUtf8(c.text), c.n), QString::fromUtf8(c.result)) << c.text << c.n;

    // The table name ends at the next space, so the words behind it do not spoil the lookup: PSC
    // is found and becomes "Psč".
    EXPECT_EQ(ParseTableText(QStringLiteral("no permission for insert access to TABLE PSC here")), QStringLiteral("Psč"));
    // When the expected phrase is missing the parsers return an empty string, so the caller can
    // recognise that there is no name to show.
    EXPECT_EQ(ParseHostName(QStringLiteral("no host here")), QString());
    EXPECT_EQ(ParseColumnName(QStringLiteral("nothing")), QString());
}

// The data layer says a lost connection and the data set's checks in Czech by itself; installed,
// the runtime's texts are the data layer's.
TEST(KXdbmsg, InstalledTextsAreTheDataLayers)
{
    TGeh::Initialize();
    const QString lost = QStringLiteral("Spojení se serverem bylo přerušeno!");
    // The same three errors are put to the data layer twice, without and with the installed texts,
    // so any difference comes from the hook alone.
    const FirebirdError conflict(QStringLiteral("deadlock\nupdate conflicts with concurrent update"), 335544336, -913,
                                 QStringLiteral("qry"), {335544336, 335544451});
    const FirebirdError writeError(QStringLiteral("Error writing data to the connection."), 335544727, -902,
                                   QStringLiteral("qry"), {335544727});
    const db::DatabaseError required(QStringLiteral("Field 'NAZEV' must have a value"));
    // The hook is shared by the whole process. Its present value is kept here and put back in the
    // last line, so the other tests find it as it was.
    const db::ErrorTextProc saved = db::errorTextHook.load();
    // Without them the data layer still says the lost connection and the data set's checks in Czech.
    db::errorTextHook.store(nullptr);
    EXPECT_EQ(db::errorText(writeError), lost);
    EXPECT_EQ(db::errorText(required), QStringLiteral("Údaj 'NAZEV' musí být vyplněn!"));
    // The data layer has no sentence of its own for a lock conflict, so without the hook the raw
    // message comes back.
    EXPECT_EQ(db::errorText(conflict), conflict.message());
    KXdbmsgInitialize();
    EXPECT_EQ(db::errorText(conflict), QStringLiteral("Věta je uzamčena jiným uživatelem!"));
    // The wording has to be the same with and without the hook. It is kept in two places, so a
    // change to one sentence has to be made in the other too.
    EXPECT_EQ(db::errorText(writeError), lost);
    db::errorTextHook.store(saved);
}
