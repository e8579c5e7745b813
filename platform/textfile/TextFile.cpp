#include "platform/textfile/TextFile.h"

#include "platform/data/TextCodec.h"
#include "platform/system/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace textfile {

namespace {

// Windows-1250 as a table: the character of each byte (U+FFFD for the five it leaves undefined).
const QString &win1250Chars()
{
    static const QString chars = [] {
        QByteArray all(256, Qt::Uninitialized);
        for (int b = 0; b < 256; ++b)
            all[b] = char(b);
        return db::fromWin1250(all);
    }();
    return chars;
}

// What each byte reads as in Windows-1250, told once: every byte of a line is looked at.
struct Win1250Byte {
    bool defined = false;
    // A letter of a word. Its signs are not, though Unicode calls some of them letters: the caron
    // "ˇ" (a modifier letter) and the micro sign "µ".
    bool letter = false;
    bool upper = false;
    bool lower = false;
};

using Win1250Table = std::array<Win1250Byte, 256>;

const Win1250Table &win1250Bytes()
{
    static const Win1250Table table = [] {
        Win1250Table t{};
        const QString &chars = win1250Chars();
        for (int b = 0; b < 256; ++b) {
            const QChar c = chars[b];
            t[size_t(b)] = {c != QChar::ReplacementCharacter, c.isLetter() && c.category() != QChar::Letter_Modifier && b != 0xb5,
                            c.isUpper(), c.isLower()};
        }
        return t;
    }();
    return table;
}

// The code page's byte for each character, -1 when it has none: a flat table, looked up for every
// character of a line.
const std::vector<qint16> &win1250ByteTable()
{
    static const std::vector<qint16> table = [] {
        std::vector<qint16> t(0x10000, -1);
        const QString &chars = win1250Chars();
        for (int b = 0; b < 256; ++b)
            if (chars[b] != QChar::ReplacementCharacter)
                t[chars[b].unicode()] = qint16(b);
        return t;
    }();
    return table;
}

int win1250Byte(char16_t c)
{
    return win1250ByteTable()[c];
}

// A byte that no text file of people's holds: a control byte other than TAB, LF, CR and NUL (which
// files of the last century keep inside lines).
bool isStrayControl(uchar b)
{
    return b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != 0;
}

// A character of a UTF-8 reading that real text does not put beside Latin letters: a character of
// another script (a letter, mark or sign), or one Unicode leaves unassigned. The basic Greek letters
// are not among them: "10μA", "Σx" are real text, and Czech Windows-1250 bytes never read as them
// ("Î" + a sign); Slovak and Romanian ones do read as other Greek ("CHVÍĽA" as "CHVͼA").
bool isForeign(char32_t c)
{
    // Latin-1 and Latin Extended-A and -B: all assigned, Latin or common.
    if (c < 0x250)
        return false;
    if (QChar::category(c) == QChar::Other_NotAssigned)
        return true;
    if ((c >= 0x391 && c <= 0x3a9) || (c >= 0x3b1 && c <= 0x3c9))
        return false;
    const QChar::Script script = QChar::script(c);
    return script != QChar::Script_Latin && script != QChar::Script_Common && script != QChar::Script_Inherited;
}

bool isLatinLetter(char32_t c)
{
    return QChar::isLetter(c) && QChar::script(c) == QChar::Script_Latin;
}

bool isMark(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing;
}

// A character of another script, a letter or one Unicode leaves unassigned: such letters in a run,
// or read by Windows-1250 as signs, are real UTF-8 ("Qt-бібліотека").
bool isForeignLetter(char32_t c)
{
    return isForeign(c) && (QChar::isLetter(c) || QChar::category(c) == QChar::Other_NotAssigned);
}

// Windows-1250 signs that text puts right after a word: quotes, dashes, the ellipsis, trade marks,
// a no-break space and a soft hyphen.
bool mayFollowALetter(uchar b)
{
    switch (b) {
    case 0x82: case 0x84: case 0x85: case 0x91: case 0x92: case 0x93: case 0x94: case 0x96: case 0x97:
    case 0x99: case 0x9b: case 0xa0: case 0xad: case 0xae: case 0xbb:
        return true;
    default:
        return false;
    }
}

// The Slovak consonants beyond ASCII that follow "ä" and "ĺ" ("päť", "dĺžka"): š, ť, ž, ľ.
bool slovakConsonant(uchar b)
{
    switch (b) {
    case 0x8a: case 0x8d: case 0x8e: case 0x9a: case 0x9d: case 0x9e: case 0xbc: case 0xbe:
        return true;
    default:
        return false;
    }
}

// The Romanian letters beyond ASCII: ă, â, î, ş, ţ and their capitals.
bool romanianLetter(uchar b)
{
    switch (b) {
    case 0xaa: case 0xba: case 0xc2: case 0xc3: case 0xce: case 0xde: case 0xe2: case 0xe3: case 0xee: case 0xfe:
        return true;
    default:
        return false;
    }
}

// The words of a line's Windows-1250 reading (runs of its letters), each told once: whether it is
// written as people write words, in one case or a capital and then small letters ("BANGLADÉŠ",
// "Péťa", not "hÇŽo"), and with Slovak "ä" and "ĺ" where Slovak puts them: never first before
// another letter beyond ASCII, nor before a letter of Polish or Romanian (UTF-8 "Ŝargo" reads
// "Ĺśargo", "ğ" "Äź", "GIFů" "GIFĹŻ", "TŌKYŌ" "TĹŚKYĹŚ"); and Romanian "Ă" before no letter
// beyond ASCII but "ş" (UTF-8 "Übersetzung" reads "Ăśbersetzung", "órdenes" "Ăłrdenes").
class Win1250Words {
public:
    // The storage is the thread's own, reused line after line.
    explicit Win1250Words(QByteArrayView bytes)
        : fBytes(bytes), fTable(win1250Bytes()), fWords(storage())
    {
        fWords.clear();
        for (qsizetype i = 0; i < bytes.size();) {
            if (!letter(i)) {
                ++i;
                continue;
            }
            const qsizetype from = i;
            bool upper = false, lower = false, upperAfterFirst = false, hyphen = false;
            for (; i < bytes.size(); ++i) {
                if (softHyphenInWord(from, i)) {
                    hyphen = fHyphens = true;
                    continue;
                }
                const Win1250Byte &c = fTable[uchar(bytes[i])];
                if (!c.letter)
                    break;
                upper = upper || c.upper;
                lower = lower || c.lower;
                upperAfterFirst = upperAfterFirst || (i > from && c.upper);
            }
            // A word in no case people write is no word whatever its letters.
            const bool cased = !upper || !lower || !upperAfterFirst;
            bool slovak = true;
            for (qsizetype k = from; k + 1 < i && slovak && cased; ++k) {
                // A syllable ends at a soft hyphen: any letter may begin the next ("ZVÄ­ČŠI").
                if (hyphen && (!letter(k) || !letter(k + 1)))
                    continue;
                const uchar b = uchar(bytes[k]), next = uchar(bytes[k + 1]);
                if ((b & 0xdf) == 0xc4 || (b & 0xdf) == 0xc5)
                    slovak = next < 0x80 || (k > from && slovakConsonant(next));
                // Romanian "Ă" before a letter beyond ASCII: one of Romanian ("ĂŞTIA", "BĂŢ").
                else if (b == 0xc3)
                    slovak = next < 0x80 || romanianLetter(next);
            }
            fWords.push_back({from, i, cased && slovak});
            fWritten = fWritten || (cased && slovak);
        }
    }

    // Some word is written as words are.
    bool anyWritten() const { return fWritten; }
    // Calls f(from, to) for each word written as words are, in the order of the line.
    template<typename F>
    void forEachWritten(F &&f) const
    {
        for (const Word &w : fWords)
            if (w.written)
                f(w.from, w.to);
    }

    bool letter(qsizetype i) const { return i >= 0 && i < fBytes.size() && fTable[uchar(fBytes[i])].letter; }
    // A letter, or a soft hyphen between letters of a word.
    bool inWord(qsizetype i) const { return fHyphens ? word(i) != nullptr : letter(i); }
    // Some word holds a soft hyphen.
    bool hyphens() const { return fHyphens; }
    char byte(qsizetype i) const { return fBytes[i]; }
    // Every byte of [from, to) is in a word written as words are.
    bool wordAt(qsizetype from, qsizetype to) const
    {
        for (qsizetype i = from; i < to; ++i)
            if (!inWord(i))
                return false;
        return word(from)->written;
    }
    // The byte is in a word written as words are.
    bool inAWordAt(qsizetype i) const
    {
        const Word *w = word(i);
        return w && w->written;
    }
    // The bytes of [from, to) make no word: a sign between letters ("TrĂ¬nh" from "Trình", "Ä‘Ćˇn"
    // from "đơn"), one right after a letter that text never puts there ("NovĂˇ" from "Nová", "Ă©"
    // from "é"; a closing quote, a dash, a trade mark may follow a word), or a letter of a word no
    // one writes ("KaretnĂ­" from "Karetní").
    bool noWordAt(qsizetype from, qsizetype to) const
    {
        for (qsizetype i = from; i < to; ++i) {
            if (inWord(i)) {
                if (!word(i)->written)
                    return true;
                continue;
            }
            if (!letter(i - 1))
                continue;
            qsizetype after = i + 1;
            while (after < to && !letter(after))
                ++after;
            if (letter(after) || !mayFollowALetter(uchar(fBytes[i])))
                return true;
        }
        return false;
    }

private:
    // A soft hyphen marks where a word may break ("SAÍ­DA", "PÄ­TICA", "Fuß­zeile"): after a capital
    // or "ß" and before a letter, never after a word's first letter (UTF-8 "í" reads "Ă­", "índice"
    // "Ă­ndice"), and not after "Â", as UTF-8 writes a soft hyphen ("DISKETT­STASJON" reads
    // "DISKETTÂ­STASJON"). After other letters the two bytes are no UTF-8 character to mistake.
    bool softHyphenInWord(qsizetype from, qsizetype i) const
    {
        if (uchar(fBytes[i]) != 0xad || i - from < 2 || !letter(i + 1))
            return false;
        const uchar before = uchar(fBytes[i - 1]);
        return before == 0xdf || (before != 0xc2 && fTable[before].upper);
    }

    struct Word {
        qsizetype from, to;
        bool written; // as words are written
    };
    // The word the byte is in, null for none. A line's bytes are asked about mostly in order: the
    // word last found, or the next, before a search.
    const Word *word(qsizetype i) const
    {
        const auto holds = [&](size_t w) { return w < fWords.size() && fWords[w].from <= i && i < fWords[w].to; };
        if (holds(fLast))
            return &fWords[fLast];
        if (holds(fLast + 1))
            return &fWords[++fLast];
        const auto after = std::upper_bound(fWords.begin(), fWords.end(), i, [](qsizetype at, const Word &w) { return at < w.from; });
        if (after == fWords.begin() || i >= (after - 1)->to)
            return nullptr;
        fLast = size_t(after - 1 - fWords.begin());
        return &fWords[fLast];
    }
    static std::vector<Word> &storage()
    {
        thread_local std::vector<Word> words;
        return words;
    }

    QByteArrayView fBytes;
    const Win1250Table &fTable;
    std::vector<Word> &fWords; // in the order of the line
    mutable size_t fLast = 0;
    bool fHyphens = false;
    bool fWritten = false;
};

// A small letter among capitals of a UTF-8 reading: between two, before two or after two, as
// capitals of Windows-1250 read ("PêUNE" from "PĂŞUNE", "DE-êTIA" from "DE-ĂŞTIA", "PAMč" from
// "PAMÄŤ"). Czech writes endings to abbreviations so ("GIFů"), but their Windows-1250 reading is no
// word. Not where words are written together ("OmeškanýochŠác", "NiepowróceńUżęciami"). The
// ordinal signs "ª", "º" follow a number ("1ª"); after one letter they are Spanish ("Mª", "Nº") or
// Romanian capitals ("CÂŞ" as "Cª"), and the file tells which.
enum class Among { No, Capitals, Letter };

Among smallAmongCapitals(const QString &text, qsizetype at)
{
    const QChar c = text[at];
    const bool ordinal = c == QChar(0xaa) || c == QChar(0xba);
    if (!c.isLower() && !ordinal)
        return Among::No;
    const auto upper = [&](qsizetype i) { return i >= 0 && i < text.size() && text[i].isUpper(); };
    if ((upper(at - 1) || upper(at + 2)) && upper(at + 1))
        return Among::Capitals;
    if (upper(at - 1) && upper(at - 2))
        return Among::Capitals;
    return ordinal && at > 0 && text[at - 1].isLetter() ? Among::Letter : Among::No;
}

// How a valid UTF-8 line that Windows-1250 reads too looks in UTF-8.
enum class Utf8Look {
    Plausible,
    // Letters a Windows-1250 word gives, that UTF-8 text seldom has: a lone letter of another
    // script standing as a word ("Úľ" as "ھ"), an ordinal sign after a letter, a letter of Latin
    // Extended-A Windows-1250 lacks in a word of capitals. The file decides.
    Questionable,
    // What Czech Windows-1250 bytes give by chance beside a Latin letter, and real UTF-8 text has
    // not: a lone letter of another script ("Píšťala" as "P횝ala"), a combining mark that makes no
    // letter with the one before ("BĚŽEC" as "B̎EC"), a Latin letter beyond Latin Extended-A
    // ("BANGLADÉŠ" as "BANGLADɊ"), a small letter among capitals ("PêUNE"), the breve O ("DŎKA"),
    // each from bytes that Windows-1250 reads as letters of a word.
    Implausible,
};

// The characters of a UTF-8 reading, each with where its bytes are.
struct Utf8Char {
    char32_t code;
    qsizetype byte; // where its bytes begin
    qsizetype size;
    qsizetype at; // where it is in the UTF-8 reading
    bool neighbour = false; // there only as the character before or after another, not judged
};

// Into the thread's own vector, reused line after line.
const std::vector<Utf8Char> &utf8Chars(const QString &utf8)
{
    thread_local std::vector<Utf8Char> chars;
    chars.resize(size_t(utf8.size()));
    Utf8Char *out = chars.data();
    const auto *text = reinterpret_cast<const char16_t *>(utf8.utf16());
    qsizetype at = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        char32_t c = text[i];
        const qsizetype index = i;
        if (QChar::isHighSurrogate(c) && i + 1 < utf8.size()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const qsizetype size = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        *out++ = {c, at, size, index, false};
        at += size;
    }
    chars.resize(size_t(out - chars.data()));
    return chars;
}

// The character whose bytes begin at start of valid UTF-8.
Utf8Char utf8CharAt(QByteArrayView bytes, qsizetype start, qsizetype at)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data()) + start;
    const uchar b = p[0];
    if (b < 0x80)
        return {b, start, 1, at};
    if (b < 0xe0)
        return {char32_t(b & 0x1f) << 6 | (p[1] & 0x3f), start, 2, at};
    if (b < 0xf0)
        return {char32_t(b & 0x0f) << 12 | char32_t(p[1] & 0x3f) << 6 | (p[2] & 0x3f), start, 3, at};
    return {char32_t(b & 0x07) << 18 | char32_t(p[1] & 0x3f) << 12 | char32_t(p[2] & 0x3f) << 6 | (p[3] & 0x3f), start, 4, at};
}

// What a line with no character past Latin Extended-B is judged by: each character beyond ASCII
// that begins in a word written as words are, with the characters before and after it as
// neighbours only (the rest of the line does not count, and a long line of such words costs no list
// of all its characters). Into the thread's own vector, reused line after line.
const std::vector<Utf8Char> &utf8CharsInWords(QByteArrayView bytes, const Win1250Words &words)
{
    thread_local std::vector<Utf8Char> chars;
    chars.clear();
    qsizetype counted = 0, units = 0; // UTF-16 units of the bytes before counted
    words.forEachWritten([&](qsizetype from, qsizetype to) {
        for (qsizetype s = from; s < to; ++s) {
            if (uchar(bytes[s]) < 0xc0)
                continue;
            for (; counted < s; ++counted) {
                const uchar b = uchar(bytes[counted]);
                if ((b & 0xc0) != 0x80)
                    units += b >= 0xf0 ? 2 : 1;
            }
            if (s > 0) {
                qsizetype before = s - 1;
                while ((uchar(bytes[before]) & 0xc0) == 0x80)
                    --before;
                chars.push_back(utf8CharAt(bytes, before, -1));
                chars.back().neighbour = true;
            }
            chars.push_back(utf8CharAt(bytes, s, units));
            const qsizetype after = s + chars.back().size;
            if (after < bytes.size()) {
                chars.push_back(utf8CharAt(bytes, after, -1));
                chars.back().neighbour = true;
            }
        }
    });
    return chars;
}

// A combining mark that makes no letter with the letter and marks before it ("B" + U+030E from
// "BĚŽEC"); one that does is decomposed text ("c" + U+030C is "č", "e" + U+0323 + U+0302 is "ệ").
// No writing stacks more than a few marks on a letter, so a longer run is not looked into (and a
// line of marks costs no more than its length).
bool markStandsAlone(const Utf8Char *from, qsizetype count)
{
    if (count > 8)
        return true;
    std::array<char32_t, 8> codes{};
    for (qsizetype k = 0; k < count; ++k)
        codes[size_t(k)] = from[k].code;
    const QString with = QString::fromUcs4(codes.data(), count).normalized(QString::NormalizationForm_C);
    const QString without = QString::fromUcs4(codes.data(), count - 1).normalized(QString::NormalizationForm_C);
    return with.size() > without.size();
}

// The scripts (beyond Latin, Greek's basic letters and the common signs) that a file's UTF-8 lines
// are written in.
using Scripts = std::bitset<QChar::ScriptCount>;

// Letters of Latin Extended-B that living languages write every day: Vietnamese "ơ", "ư" and
// Azerbaijani "ə" ("THƯ MỤC", "LƏQƏB" are real UTF-8 however their bytes read).
bool everydayExtendedB(char32_t c)
{
    return c == 0x1a0 || c == 0x1a1 || c == 0x1af || c == 0x1b0 || c == 0x18f || c == 0x259;
}

bool isModifierLetter(char32_t c)
{
    return QChar::category(c) == QChar::Letter_Modifier;
}

// A run of letters [from, to) of a script outside everyday use, each of two bytes, that Windows-1250
// reads as letters of a word written as words are: Turkish capitals "ÜŞÜŞ" read as Syriac "ܪܪ".
// Of the scripts UTF-8 writes in two bytes only Syriac, N'Ko and Coptic are such; short words of the
// others read so by chance too (Cyrillic "мм" as "ĐĽĐĽ", Arabic "أي" as "ŘŁŮŠ") and stay UTF-8.
bool runByChance(const std::vector<Utf8Char> &chars, size_t from, size_t to, const Win1250Words &words)
{
    for (size_t i = from; i < to; ++i) {
        const QChar::Script script = QChar::script(chars[i].code);
        if (chars[i].size != 2 || (script != QChar::Script_Syriac && script != QChar::Script_Nko && script != QChar::Script_Coptic))
            return false;
    }
    return words.wordAt(chars[from].byte, chars[to - 1].byte + 2);
}

// Only the bytes that Windows-1250 reads as letters of a word count: other scripts come in runs of
// their own, and their bytes read in Windows-1250 as signs too. So do a capital that ends a word and
// the sign text puts after it, which UTF-8 reads as a character of two bytes: a letter of another
// script ("PLZEŇ–PRAHA" as "PLZEҖPRAHA", "KAPCSOLÓ…" as "KAPCSOLӅ"), a combining mark ("NASTAVENÍ…"
// as "NASTAVEN" and a stray mark) or a letter of Latin Extended-B or IPA ("JINÉ…" as "JINɅ",
// "IDENTITÉ:" with a no-break space as "IDENTITɠ:"); Latin-1 and Latin Extended-A letters read so
// ("SCHIMBĂ…" as "SCHIMBÅ") are everyday UTF-8. A character of a script the file's UTF-8 lines are
// written in (known) is real UTF-8.
Utf8Look utf8Look(const QString &utf8, const std::vector<Utf8Char> &chars, const Win1250Words &words, const Scripts *known)
{
    size_t base = 0; // the last character that is not a mark
    Utf8Look look = Utf8Look::Plausible;
    size_t chanceRunEnd = 0; // the end of a run of letters Windows-1250 words give by chance
    for (size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i].code;
        if (chars[i].neighbour)
            continue;
        if (c < 0x80) {
            base = i;
            continue;
        }
        // Up to Latin Extended-B there are no marks and no letters of other scripts: such a
        // character counts only in a word written as words are.
        const bool mark = c >= 0x250 && isMark(c);
        if (!mark)
            base = i;
        if (c < 0x250 && !words.inAWordAt(chars[i].byte))
            continue;
        // Romanian "ș", "ț": Czech has no "Čš" ("Țara") or "Čť" at a word's start.
        if (c >= 0x218 && c <= 0x21b)
            continue;
        if (known && isForeign(c) && known->test(size_t(QChar::script(c))))
            continue;
        const char32_t before = i > 0 ? chars[i - 1].code : U' ';
        const char32_t after = i + 1 < chars.size() ? chars[i + 1].code : U' ';
        const qsizetype from = chars[i].byte, to = from + chars[i].size;
        if (i < chanceRunEnd)
            continue;
        if (isForeignLetter(c) && (isForeignLetter(before) || isForeignLetter(after))) {
            size_t end = i;
            while (end < chars.size() && isForeignLetter(chars[end].code))
                ++end;
            if (!runByChance(chars, i, end, words))
                return Utf8Look::Plausible;
            look = Utf8Look::Implausible;
            chanceRunEnd = end;
            continue;
        }
        bool letters = true, broken = false;
        for (qsizetype b = from; b < to; ++b)
            letters = letters && words.inWord(b);
        for (qsizetype b = from; b < to && letters && words.hyphens(); ++b)
            broken = broken || !words.letter(b);
        // The last letter of a Latin word and a sign after it; but for a letter of another script, at
        // the word's end (Twi "Tɔmmɔ" reads "TÉ”mmÉ”").
        qsizetype wordTo = to;
        bool glued = false;
        if (!letters && chars[i].size == 2 && c >= 0x180 && i > 0 && isLatinLetter(chars[i - 1].code) && words.letter(from - 1) &&
            words.letter(from) && mayFollowALetter(uchar(words.byte(from + 1))) && (isForeignLetter(c) || !words.letter(to))) {
            letters = glued = true;
            wordTo = from + 1;
        }
        // A letter of another script that Windows-1250 reads as a sign is real UTF-8.
        if (isForeignLetter(c) && !letters)
            return Utf8Look::Plausible;
        if (!letters)
            continue;
        const bool besideLatin = isLatinLetter(before) || isLatinLetter(after);
        // A capital and a soft hyphen inside a word, read as a mark or a sign: where the word breaks
        // ("ANDĚ­LA" as "ANḒLA", "CITROË­N" as "CITRO˭N"). Letters read so are weighed as letters.
        if (broken && !glued && !QChar::isLetter(c)) {
            if (besideLatin && words.wordAt(from, wordTo))
                look = Utf8Look::Implausible;
            continue;
        }
        if (mark) {
            if (besideLatin && markStandsAlone(&chars[base], qsizetype(i - base + 1)))
                look = Utf8Look::Implausible;
        } else if (isForeign(c)) {
            if (besideLatin)
                look = Utf8Look::Implausible;
            else if (isForeignLetter(c) && !QChar::isLetter(before) && !QChar::isLetter(after) && words.wordAt(from, wordTo))
                look = Utf8Look::Implausible;
        } else if (c >= 0x3b1 && c <= 0x3c9 && c != 0x3bc) {
            // A small Greek letter before small Latin ones is Romanian "Îşi" as "κi"; the micro sign
            // is not ("μm", "5μs").
            if (QChar::isLower(after) && isLatinLetter(after) && words.wordAt(from, wordTo))
                look = Utf8Look::Implausible;
        } else if (isLatinLetter(c) && c < 0x180) {
            // Latin-1 and Latin Extended-A are everyday UTF-8; the Windows-1250 reading is taken only
            // in a word where the UTF-8 one puts a small letter among capitals ("PAMÄŤ" as "PAMč") or
            // gives a letter of Latin Extended-A Windows-1250 has not ("DĹŽKA" as "DŎKA"; French
            // "CRÊPE" stays).
            const bool inAWord = words.letter(from - 1) || words.letter(to);
            if (!inAWord || !words.wordAt(from, wordTo))
                continue;
            const Among among = smallAmongCapitals(utf8, chars[i].at);
            // No language writes the breve O ("DĹŽKA" as "DŎKA").
            if (among == Among::Capitals || c == 0x14e || c == 0x14f)
                look = Utf8Look::Implausible;
            else if (among == Among::Letter || (c >= 0x100 && win1250Byte(char16_t(c)) < 0))
                look = std::max(look, Utf8Look::Questionable);
        } else if (isLatinLetter(c) && !(c >= 0x1e00 && c <= 0x1eff) && !everydayExtendedB(c)) {
            // Vietnamese letters (Latin Extended Additional) are real UTF-8 however they read; a
            // letter before a sign ends words in African languages too ("Wɔ"): the file decides. A
            // modifier letter is a superscript after a number or before another ("1ʳᵉ", "10ˣ"): only
            // right after a letter is it what capitals give (Kashubian "BËŁO" as "BˣO").
            const bool beside = isModifierLetter(c) ? isLatinLetter(before) && !isModifierLetter(before) : besideLatin;
            if (beside && words.wordAt(from, wordTo))
                look = glued ? std::max(look, Utf8Look::Questionable) : Utf8Look::Implausible;
        }
    }
    return look;
}

// How a line of an 8-bit file reads, and what it tells of the file.
enum class Vote { None, Utf8, Win1250 };

struct ByteLine {
    QString text;
    bool ascii = false;
    bool utf8 = false;        // read as UTF-8
    bool ambiguous = false;   // either reading is as plausible: the file decides
    Vote vote = Vote::None;   // what a line the rules decide tells of the file
    QString other;            // the other reading of an ambiguous line
    bool validUtf8 = true;
    bool undecidable = false;
    bool foreign = false;     // its UTF-8 reading holds a character of another script
    bool wide = false;        // its UTF-8 reading holds a character beyond Latin Extended-B
};

// Adds the scripts of a text's characters of another script.
void addScripts(const QString &text, Scripts &scripts)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x250)
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        if (const QChar::Script script = QChar::script(c); isForeign(c) && script != QChar::Script_Unknown)
            scripts.set(size_t(script));
    }
}

// The Windows-1250 reading of every character beyond ASCII of valid UTF-8 bytes makes a word.
bool win1250Reads(QByteArrayView bytes, const Win1250Words &words)
{
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar b = uchar(bytes[i]);
        const qsizetype size = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
        if (b >= 0x80 && words.noWordAt(i, i + size))
            return false;
        i += size;
    }
    return true;
}

bool win1250Holds(const QString &text, QByteArray *bytes = nullptr);

// What the one pass that reads a line as UTF-8 tells beside its text.
struct Utf8Facts {
    bool holds = true; // Windows-1250 holds every character (no stray control among them)
    bool wide = false; // a character beyond Latin Extended-B
    // Windows-1250 defines every byte: of valid UTF-8 only continuation bytes may be undefined.
    bool defined = true;
};

// Validates and decodes at once: every line beyond ASCII is read so, and two passes (or Qt's
// decoder, slow on two-byte characters) cost more than the rest of the line's reading.
bool decodeUtf8(QByteArrayView bytes, QString &text, Utf8Facts &facts)
{
    const std::vector<qint16> &toWin1250 = win1250ByteTable();
    // No more UTF-16 units than bytes: a four-byte sequence gives two.
    text.resize(bytes.size());
    char16_t *const begin = reinterpret_cast<char16_t *>(text.data());
    char16_t *out = begin;
    const uchar *p = reinterpret_cast<const uchar *>(bytes.data());
    const uchar *const end = p + bytes.size();
    const auto continuation = [&](uchar b) {
        // 0x81, 0x83, 0x88, 0x90 and 0x98, as bits from 0x80.
        constexpr quint64 undefined = 1ull << 0x01 | 1ull << 0x03 | 1ull << 0x08 | 1ull << 0x10 | 1ull << 0x18;
        if ((b & 0xc0) != 0x80)
            return false;
        facts.defined = facts.defined && !(undefined >> (b - 0x80) & 1);
        return true;
    };
    while (p < end) {
        const uchar b = *p;
        if (b < 0x80) {
            facts.holds = facts.holds && !isStrayControl(b);
            *out++ = b;
            ++p;
            continue;
        }
        char32_t c;
        if (b < 0xc2) {
            return false;
        } else if (b < 0xe0) {
            if (end - p < 2 || !continuation(p[1]))
                return false;
            c = char32_t(b & 0x1f) << 6 | (p[1] & 0x3f);
            p += 2;
        } else if (b < 0xf0) {
            if (end - p < 3 || !continuation(p[1]) || !continuation(p[2]))
                return false;
            // Overlong below U+0800; surrogates U+D800-U+DFFF.
            if ((b == 0xe0 && p[1] < 0xa0) || (b == 0xed && p[1] >= 0xa0))
                return false;
            c = char32_t(b & 0x0f) << 12 | char32_t(p[1] & 0x3f) << 6 | (p[2] & 0x3f);
            p += 3;
        } else if (b < 0xf5) {
            if (end - p < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3]))
                return false;
            // Overlong below U+10000; past U+10FFFF.
            if ((b == 0xf0 && p[1] < 0x90) || (b == 0xf4 && p[1] >= 0x90))
                return false;
            c = char32_t(b & 0x07) << 18 | char32_t(p[1] & 0x3f) << 12 | char32_t(p[2] & 0x3f) << 6 | (p[3] & 0x3f);
            p += 4;
        } else {
            return false;
        }
        facts.wide = facts.wide || c >= 0x250;
        if (c < 0x10000) {
            facts.holds = facts.holds && toWin1250[c] >= 0;
            *out++ = char16_t(c);
        } else {
            facts.holds = false;
            *out++ = QChar::highSurrogate(c);
            *out++ = QChar::lowSurrogate(c);
        }
    }
    text.truncate(out - begin);
    return true;
}

QString win1250Text(QByteArrayView bytes)
{
    const QString &chars = win1250Chars();
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = chars[uchar(bytes[i])];
    return text;
}

// A line on its own: UTF-8 when valid and Windows-1250 does not read it, or reads it as no word;
// Windows-1250 when not valid UTF-8, or when the UTF-8 reading is implausible and Windows-1250 makes
// words of it. A line whose UTF-8 reading is plausible, with letters Windows-1250 has not, is UTF-8
// (this writer puts such lines into Windows-1250 files too). Any other is ambiguous: its reading
// leans to Windows-1250 when the UTF-8 one is questionable, and the file's other lines decide.
ByteLine decodeByteLine(QByteArrayView bytes, bool utf8Mark, const Scripts *known = nullptr)
{
    ByteLine line;
    uchar any = 0;
    for (char c : bytes)
        any |= uchar(c);
    if (any < 0x80) {
        line.ascii = true;
        line.text = QString::fromLatin1(bytes);
        return line;
    }
    QString utf8;
    Utf8Facts facts;
    if (!decodeUtf8(bytes, utf8, facts)) {
        bool win1250 = true, stray = false;
        const Win1250Table &table = win1250Bytes();
        for (char c : bytes) {
            win1250 = win1250 && table[uchar(c)].defined;
            stray = stray || isStrayControl(uchar(c));
        }
        line.validUtf8 = false;
        line.undecidable = !win1250 || stray;
        line.text = win1250Text(bytes);
        line.vote = Vote::Win1250;
        return line;
    }
    line.wide = facts.wide;
    const auto utf8Line = [&] {
        line.utf8 = true;
        line.vote = facts.holds ? Vote::Utf8 : Vote::None;
        line.text = std::move(utf8);
        return line;
    };
    if (utf8Mark || !facts.defined)
        return utf8Line();
    const Win1250Words words(bytes);
    // Up to Latin Extended-B a character counts only in a word written as words are: a line with
    // neither looks plausible.
    Utf8Look look = Utf8Look::Plausible;
    if (facts.wide) {
        const std::vector<Utf8Char> &chars = utf8Chars(utf8);
        look = utf8Look(utf8, chars, words, known);
        for (size_t i = 0; i < chars.size() && !line.foreign; ++i)
            line.foreign = isForeign(chars[i].code);
    } else if (words.anyWritten()) {
        // Below U+0250 there are no marks, no letters of other scripts and no runs by chance: each
        // character is judged by itself and its neighbours alone.
        look = utf8Look(utf8, utf8CharsInWords(bytes, words), words, known);
    }
    const bool wordsIn1250 = win1250Reads(bytes, words);
    if (look == Utf8Look::Implausible && wordsIn1250) {
        line.text = win1250Text(bytes);
        line.vote = Vote::Win1250;
        return line;
    }
    if (look != Utf8Look::Implausible && !wordsIn1250)
        return utf8Line();
    if (look == Utf8Look::Plausible && !facts.holds)
        return utf8Line();
    line.ambiguous = true;
    line.utf8 = look == Utf8Look::Plausible;
    QString other = win1250Text(bytes);
    line.text = line.utf8 ? std::move(utf8) : std::move(other);
    line.other = line.utf8 ? std::move(other) : std::move(utf8);
    return line;
}

// What the lines of a file the rules decide read in, and what its ambiguous lines lean to.
struct Votes {
    std::array<int, 2> decided{};  // UTF-8, Windows-1250
    std::array<int, 2> leaning{};

    void count(const ByteLine &line, int by)
    {
        if (line.ambiguous)
            leaning[line.utf8 ? 0 : 1] += by;
        else if (line.vote != Vote::None)
            decided[line.vote == Vote::Utf8 ? 0 : 1] += by;
    }
    // Whether an ambiguous line (not among the votes) reads as Windows-1250: as the decided lines
    // of the file, with none or as many each way as the other ambiguous lines, else as it leans.
    bool win1250(bool leansWin1250) const
    {
        if (decided[0] != decided[1])
            return decided[1] > decided[0];
        if (leaning[0] != leaning[1])
            return leaning[1] > leaning[0];
        return leansWin1250;
    }
};

// The reading of a line in a file with those votes (of its other lines).
QString readIn(const ByteLine &line, const Votes &votes)
{
    if (!line.ambiguous || votes.win1250(!line.utf8) == !line.utf8)
        return line.text;
    return line.other;
}

QByteArray utf16(Form form, const QString &text)
{
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const char hi = char(c >> 8), lo = char(c & 0xff);
        out[2 * i] = form == Form::Utf16LE ? lo : hi;
        out[2 * i + 1] = form == Form::Utf16LE ? hi : lo;
    }
    return out;
}

// The code page holds every character of the text (no control byte that would make the file's
// form one that cannot be told).
bool win1250Holds(const QString &text, QByteArray *bytes)
{
    if (bytes)
        bytes->resize(text.size());
    const std::vector<qint16> &table = win1250ByteTable();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = table[text[i].unicode()];
        if (b < 0 || isStrayControl(uchar(b)))
            return false;
        if (bytes)
            (*bytes)[i] = char(b);
    }
    return true;
}

// The bytes of a line in the file's form that read back as the text in this file; false when there
// are none. A file that is valid UTF-8 stays so.
bool encode(const Document &doc, const QString &text, QByteArray &bytes)
{
    if (doc.form == Form::Utf16LE || doc.form == Form::Utf16BE) {
        bytes = utf16(doc.form, text);
        return true;
    }
    const bool utf8Mark = !doc.bom.isEmpty();
    const Votes votes{doc.decided, doc.leaning};
    const auto readsBack = [&](const QByteArray &candidate) {
        return readIn(decodeByteLine(candidate, utf8Mark, &doc.scripts), votes) == text;
    };
    QByteArray win1250;
    const bool holds = win1250Holds(text, &win1250) && (!doc.validUtf8 || decodeByteLine(win1250, false).validUtf8);
    if (doc.form == Form::Win1250 && holds && readsBack(win1250)) {
        bytes = win1250;
        return true;
    }
    bytes = text.toUtf8();
    if (readsBack(bytes))
        return true;
    if (holds && readsBack(win1250)) {
        bytes = win1250;
        return true;
    }
    return false;
}

bool makeLine(const Document &doc, const QString &text, const QString &eol, Line &line)
{
    QByteArray bytes, end;
    if (!encode(doc, text, bytes) || !encode(doc, eol, end))
        return false;
    line = Line{text, eol, bytes + end};
    return true;
}

// Splits text (already decoded as a whole, or bytes to decode line by line) into lines at LF, CR LF
// and a lone CR; decode gives the text and rawOf the bytes of a range of it.
template<typename Text, typename Decode, typename Raw>
void splitLines(Document &doc, const Text &text, Decode &&decode, Raw &&rawOf)
{
    qsizetype pos = 0;
    const qsizetype size = text.size();
    while (pos < size) {
        qsizetype contentEnd = pos;
        while (contentEnd < size && text[contentEnd] != u'\n' && text[contentEnd] != u'\r')
            ++contentEnd;
        qsizetype end = contentEnd;
        Line line;
        if (end < size && text[end] == u'\r' && end + 1 < size && text[end + 1] == u'\n') {
            line.eol = QStringLiteral("\r\n");
            end += 2;
        } else if (end < size) {
            line.eol = text[end] == u'\r' ? QStringLiteral("\r") : QStringLiteral("\n");
            ++end;
        }
        line.text = decode(pos, contentEnd);
        line.raw = rawOf(pos, end);
        doc.lines.push_back(std::move(line));
        pos = end;
    }
}

// UTF-16 without a byte-order mark, told by the shape of its text in one order rather than by its
// script (it may be all CJK, Cyrillic or Greek) or by counting bytes (CJK letters such as U+4E0A
// hold an LF byte; an 8-bit file's values may end in a NUL beside its LF). Read in that order, the
// text splits at whole LF and CR units into lines most of which are settings lines: a section, a
// comment or a line with a whole "=" (Czech "č", U+010D, and Cyrillic "н", "л" hold such bytes but
// are no such units). A file whose first line is mostly Latin-1 units ("REGEDIT4") is UTF-16 too.
// An 8-bit file read so is one long line, or lines of no such shape. That order is UTF-16 when the
// file's length is even and it holds no unpaired surrogate, no control unit but TAB, LF and CR and
// no noncharacter; a file that looks so but is not cannot be told.
struct Utf16Look {
    std::optional<Form> form;
    bool undecidable = false;
};

Utf16Look utf16ByItsBytes(const QByteArray &bytes)
{
    Utf16Look look;
    if (!bytes.contains('\0'))
        return look;
    const qsizetype units = bytes.size() / 2;
    const qsizetype lineEndBytes = bytes.count('\n') + bytes.count('\r');
    for (Form form : {Form::Utf16LE, Form::Utf16BE}) {
        const int high = form == Form::Utf16LE ? 1 : 0;
        const auto unit = [&](qsizetype i) {
            return char16_t(uchar(bytes[2 * i + high]) << 8 | uchar(bytes[2 * i + 1 - high]));
        };
        qsizetype lines = 0, shaped = 0, wholeEnds = 0, firstLatin1 = 0, firstOther = 0;
        bool first = true;
        for (qsizetype i = 0; i < units;) {
            qsizetype end = i;
            while (end < units && unit(end) != u'\n' && unit(end) != u'\r')
                ++end;
            qsizetype from = i;
            while (from < end && (unit(from) == u' ' || unit(from) == u'\t'))
                ++from;
            if (from < end) {
                ++lines;
                bool isShaped = unit(from) == u'[' || unit(from) == u';' || unit(from) == u'#';
                for (qsizetype k = from; k < end && !isShaped; ++k)
                    isShaped = unit(k) == u'=';
                shaped += isShaped ? 1 : 0;
            }
            if (first) {
                for (qsizetype k = i; k < end; ++k)
                    if (unit(k) != 0)
                        (unit(k) < 0x100 ? firstLatin1 : firstOther)++;
                first = false;
            }
            i = end;
            while (i < units && (unit(i) == u'\n' || unit(i) == u'\r')) {
                ++wholeEnds;
                ++i;
            }
        }
        // The LF and CR bytes are the line ends, or some are in letters of lines told by more than one.
        const bool byShape = lines > 0 && 2 * shaped > lines && (shaped > 1 || 2 * wholeEnds >= lineEndBytes);
        const bool byFirstLine = firstLatin1 > 0 && 4 * firstLatin1 >= 3 * (firstLatin1 + firstOther);
        if (!byShape && !byFirstLine)
            continue;
        bool sound = bytes.size() % 2 == 0;
        for (qsizetype i = 0; i < units && sound; ++i) {
            const char16_t c = unit(i);
            if (QChar::isHighSurrogate(c))
                sound = ++i < units && QChar::isLowSurrogate(unit(i));
            else
                sound = !QChar::isLowSurrogate(c) && (c >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r') &&
                        !(c >= 0x7f && c < 0xa0) && c != 0xfffe && c != 0xffff;
        }
        if (sound) {
            look.form = form;
            return look;
        }
        look.undecidable = true;
    }
    return look;
}

// The encoding of new lines of an 8-bit file without a mark: UTF-8 in a file that is valid UTF-8;
// else that of most of the lines the rules decide, with none the one most of its ambiguous lines
// lean to, else UTF-8. A UTF-8 line Windows-1250 cannot hold says nothing: this writer puts such
// lines into Windows-1250 files.
Form formOfLines(const Votes &votes, bool validUtf8)
{
    if (validUtf8)
        return Form::Utf8;
    const std::array<int, 2> &count = votes.decided[0] + votes.decided[1] > 0 ? votes.decided : votes.leaning;
    return count[1] > count[0] ? Form::Win1250 : Form::Utf8;
}

// A line's reading as parse took it before the file's other lines had a say: it depends on its bytes
// and the file's UTF-8 mark alone.
struct Reading {
    QByteArray raw;    // the line's bytes, held so that they stay where they are
    qsizetype content; // without the line end
    ByteLine line;
};

// The readings of a document's lines by where their bytes begin after the mark, for the parse of
// what is about to be written.
struct KnownReadings {
    qsizetype bom = 0;
    bool utf8Mark = false;
    std::vector<std::pair<qsizetype, const Reading *>> at; // in the order of the bytes
};

Document parse(const QByteArray &bytes, const KnownReadings *known);

} // namespace

struct LineReadings {
    bool utf8Mark = false;
    std::vector<Reading> lines;
};

namespace {

// The bytes about to be written read back as the document: its form can be told, it stays in the
// form it was in (8-bit, or UTF-16 of its order) and every line reads as the text it was given. A
// value that passes line by line may still make the whole file read otherwise (UTF-16 without a mark
// with a NUL, a lone surrogate or a noncharacter in it).
bool readsBackAsChanged(const Document &doc)
{
    // A line still holding the very bytes it was read from (shared, so unchanged) reads as it did
    // then; what the file's other lines make of it is weighed again.
    KnownReadings known;
    if (doc.readings && !doc.readings->lines.empty() && doc.readings->utf8Mark == !doc.bom.isEmpty()) {
        known.bom = doc.bom.size();
        known.utf8Mark = doc.readings->utf8Mark;
        std::unordered_map<const char *, const Reading *> byBytes;
        for (const Reading &r : doc.readings->lines)
            byBytes.emplace(r.raw.constData(), &r);
        qsizetype offset = 0;
        for (const Line &line : doc.lines) {
            const auto found = byBytes.find(line.raw.constData());
            if (found != byBytes.end() && found->second->raw.size() == line.raw.size())
                known.at.emplace_back(offset, found->second);
            offset += line.raw.size();
        }
    }
    const Document back = parse(serialize(doc), &known);
    const auto eightBit = [](Form form) { return form != Form::Utf16LE && form != Form::Utf16BE; };
    if (back.undecidable || back.bom != doc.bom || (back.form != doc.form && !(eightBit(back.form) && eightBit(doc.form))))
        return false;
    if (back.lines.size() != doc.lines.size())
        return false;
    for (size_t i = 0; i < doc.lines.size(); ++i)
        if (back.lines[i].text != doc.lines[i].text || back.lines[i].eol != doc.lines[i].eol)
            return false;
    return true;
}

Stamp stampFrom(const struct stat &st)
{
    Stamp s;
    s.exists = true;
    s.regular = S_ISREG(st.st_mode);
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

Document parse(const QByteArray &bytes, const KnownReadings *known)
{
    Document doc;
    QByteArray body = bytes;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        doc.bom = bytes.left(3);
    } else if (bytes.startsWith(QByteArrayView("\xFF\xFE\0\0", 4)) || bytes.startsWith(QByteArrayView("\0\0\xFE\xFF", 4))) {
        // UTF-32, which this writer does not write: read as well as it goes, never written.
        doc.undecidable = true;
    } else if (bytes.startsWith("\xFF\xFE")) {
        doc.form = Form::Utf16LE;
        doc.bom = bytes.left(2);
    } else if (bytes.startsWith("\xFE\xFF")) {
        doc.form = Form::Utf16BE;
        doc.bom = bytes.left(2);
    } else if (const Utf16Look look = utf16ByItsBytes(bytes); look.form) {
        doc.form = *look.form;
    } else {
        doc.undecidable = look.undecidable;
    }
    body.remove(0, doc.bom.size());
    if (doc.form == Form::Utf8) {
        const bool utf8Mark = !doc.bom.isEmpty();
        if (known && (known->bom != doc.bom.size() || known->utf8Mark != utf8Mark))
            known = nullptr;
        size_t nextKnown = 0;
        std::vector<ByteLine> decoded;
        const auto decode = [&](qsizetype from, qsizetype to) {
            while (known && nextKnown < known->at.size() && known->at[nextKnown].first < from)
                ++nextKnown;
            const Reading *reading = known && nextKnown < known->at.size() && known->at[nextKnown].first == from
                                             ? known->at[nextKnown].second
                                             : nullptr;
            if (reading && reading->content == to - from)
                decoded.push_back(reading->line);
            else
                decoded.push_back(decodeByteLine(QByteArrayView(body).sliced(from, to - from), utf8Mark));
            const ByteLine &line = decoded.back();
            doc.undecidable = doc.undecidable || (line.undecidable && !utf8Mark);
            doc.validUtf8 = doc.validUtf8 && line.validUtf8;
            return line.text;
        };
        splitLines(doc, body, decode, [&](qsizetype from, qsizetype to) { return body.mid(from, to - from); });
        auto readings = std::make_shared<LineReadings>();
        readings->utf8Mark = utf8Mark;
        for (size_t i = 0; i < decoded.size(); ++i)
            if (!decoded[i].ascii)
                readings->lines.push_back({doc.lines[i].raw, doc.lines[i].raw.size() - doc.lines[i].eol.size(), decoded[i]});
        if (!readings->lines.empty())
            doc.readings = std::move(readings);
        // A character of a script the file's UTF-8 lines are written in is real UTF-8 in its other
        // lines too: a line read otherwise for one is read again knowing them.
        const auto readAsUtf8 = [](const ByteLine &line) { return line.utf8 && !line.ambiguous; };
        for (const ByteLine &line : decoded)
            if (readAsUtf8(line) && line.wide)
                addScripts(line.text, doc.scripts);
        for (size_t i = 0; i < decoded.size() && doc.scripts.any(); ++i) {
            if (!decoded[i].foreign || readAsUtf8(decoded[i]))
                continue;
            const Line &line = doc.lines[i];
            decoded[i] = decodeByteLine(QByteArrayView(line.raw).first(line.raw.size() - line.eol.size()), utf8Mark, &doc.scripts);
            doc.lines[i].text = decoded[i].text;
        }
        Votes votes;
        for (const ByteLine &line : decoded)
            votes.count(line, 1);
        // An ambiguous line reads as the file's other lines show.
        for (size_t i = 0; i < decoded.size(); ++i) {
            const ByteLine &line = decoded[i];
            if (!line.ambiguous)
                continue;
            votes.count(line, -1);
            doc.lines[i].text = readIn(line, votes);
            votes.count(line, 1);
        }
        doc.decided = votes.decided;
        doc.leaning = votes.leaning;
        if (!utf8Mark)
            doc.form = formOfLines(votes, doc.validUtf8);
    } else {
        // Code unit by code unit, so that the text gives back exactly the bytes read.
        const qsizetype units = body.size() / 2;
        doc.tail = body.mid(units * 2);
        QString text(units, Qt::Uninitialized);
        for (qsizetype i = 0; i < units; ++i) {
            const uchar a = uchar(body[2 * i]), b = uchar(body[2 * i + 1]);
            text[i] = QChar(doc.form == Form::Utf16LE ? char16_t(a | b << 8) : char16_t(b | a << 8));
        }
        splitLines(doc, text, [&](qsizetype from, qsizetype to) { return text.mid(from, to - from); },
                   [&](qsizetype from, qsizetype to) { return body.mid(2 * from, 2 * (to - from)); });
    }
    for (const Line &line : doc.lines) {
        if (!line.eol.isEmpty()) {
            doc.eol = line.eol;
            break;
        }
    }
    return doc;
}

} // namespace

Document parse(const QByteArray &bytes)
{
    return parse(bytes, nullptr);
}

bool readUtf8(QByteArrayView bytes, QString &text)
{
    Utf8Facts facts;
    return decodeUtf8(bytes, text, facts);
}

QByteArray serialize(const Document &doc)
{
    QByteArray out = doc.bom;
    for (const Line &line : doc.lines)
        out += line.raw;
    out += doc.tail;
    return out;
}

bool insertLines(Document &doc, qsizetype at, const QStringList &texts)
{
    std::vector<Line> added(size_t(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i)
        if (!makeLine(doc, texts[i], doc.eol, added[size_t(i)]))
            return false;
    if (at > 0) {
        Line &before = doc.lines[size_t(at - 1)];
        QByteArray end;
        if (before.eol.isEmpty() && encode(doc, doc.eol, end)) {
            before.eol = doc.eol;
            before.raw += end;
        }
    }
    doc.lines.insert(doc.lines.begin() + at, added.begin(), added.end());
    return true;
}

bool appendBlock(Document &doc, const QStringList &texts)
{
    QStringList block;
    if (!doc.lines.empty() && !doc.lines.back().text.trimmed().isEmpty())
        block << QString();
    block << texts;
    return insertLines(doc, doc.size(), block);
}

void removeLines(Document &doc, qsizetype first, qsizetype count)
{
    doc.lines.erase(doc.lines.begin() + first, doc.lines.begin() + first + count);
}

bool replaceLines(Document &doc, qsizetype first, qsizetype count, const QString &text)
{
    Line line;
    if (!makeLine(doc, text, doc.lines[size_t(first + count - 1)].eol, line))
        return false;
    removeLines(doc, first, count);
    doc.lines.insert(doc.lines.begin() + first, std::move(line));
    return true;
}

Stamp stampOf(const QString &file)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) {
        Stamp s;
        s.error = errno;
        return s;
    }
    return stampFrom(st);
}

Contents read(const QString &file)
{
    Contents c;
    if (file.isEmpty())
        return c;
    // What is there decides, not what the path looked like a moment ago: a file seen by the first
    // look that is gone at the open is not taken for a missing one.
    c.stamp = stampOf(file);
    c.state = State::Unreadable;
    if (!c.stamp.exists) {
        if (c.stamp.error == ENOENT)
            c.state = State::Missing;
        return c;
    }
    if (!c.stamp.regular)
        return c;
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return c;
    struct stat st {};
    QByteArray bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        bytes.reserve(qsizetype(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            bytes.append(buffer, qsizetype(n));
        }
    }
    ::close(fd);
    if (!ok)
        return c;
    c.stamp = stampFrom(st);
    c.doc = parse(bytes);
    c.state = State::Read;
    return c;
}

namespace {

os::WriteOptions saveOptions(std::optional<QFileDevice::Permissions> permissions)
{
    os::WriteOptions options;
    if (permissions) {
        const int p = int(*permissions);
        options.newMode = mode_t(((p >> 12) & 7) << 6 | ((p >> 4) & 7) << 3 | (p & 7));
    }
    return options;
}

std::atomic<qint64> lockWaitMs{3000};

std::mutex hookMutex;
std::function<void(const QString &, Moment)> updateHook;

void callHook(const QString &file, Moment moment)
{
    std::function<void(const QString &, Moment)> hook;
    {
        const std::lock_guard guard(hookMutex);
        hook = updateHook;
    }
    if (hook)
        hook(file, moment);
}

void pauseBriefly()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(QRandomGenerator::global()->bounded(2, 10)));
}

// How long a file that reads empty is watched for a program writing it in place (it is left as
// soon as the file changes): a file that stays empty so long is taken as empty.
constexpr std::chrono::milliseconds kEmptyWatch{1000};

// Waits until the file is written, closed after writing, replaced or deleted, or the deadline.
void awaitWriter(const QString &file, const Stamp &stamp, const QDeadlineTimer &deadline)
{
    const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    const bool watched = fd >= 0 && ::inotify_add_watch(fd, QFile::encodeName(file).constData(),
                                                        IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF) >= 0;
    // A change made before the watch was set is seen here.
    if (stampOf(file) == stamp) {
        if (watched) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, int(std::max<qint64>(deadline.remainingTime(), 0)));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp<qint64>(deadline.remainingTime(), 0, 25)));
        }
    }
    if (fd >= 0)
        ::close(fd);
}

// A program that writes the file in place (truncates it, then writes) leaves it empty for a
// moment, longer when the machine is busy: a file that reads empty is watched for a while and
// read again when it changed, so that a change is not made on nothing.
Contents readSettled(const QString &file)
{
    Contents contents = read(file);
    const QDeadlineTimer deadline(kEmptyWatch);
    while (contents.state == State::Read && contents.stamp.size == 0 && !deadline.hasExpired()) {
        callHook(file, Moment::ReadEmpty);
        awaitWriter(file, contents.stamp, deadline);
        if (stampOf(file) != contents.stamp)
            contents = read(file);
    }
    return contents;
}

} // namespace

bool save(const QString &file, const QByteArray &bytes, std::optional<QFileDevice::Permissions> permissions)
{
    return os::writeFileAtomically(file, bytes, saveOptions(permissions));
}

ScopedUpdateHook::ScopedUpdateHook(std::function<void(const QString &file, Moment moment)> hook)
{
    const std::lock_guard guard(hookMutex);
    updateHook = std::move(hook);
}

ScopedUpdateHook::~ScopedUpdateHook()
{
    const std::lock_guard guard(hookMutex);
    updateHook = nullptr;
}

void FileLock::setWait(std::chrono::milliseconds wait)
{
    lockWaitMs = wait.count();
}

FileLock::FileLock(const QString &file) : FileLock(QFile::encodeName(file)) {}

FileLock::FileLock(const QByteArray &path)
    : fLock(QFile::decodeName(path) + QStringLiteral(".lock")), fPath(path), fDeadline(lockWaitMs.load())
{
    // A folder that keeps every name made in it (append-only) or takes none gets no companion: it
    // would stay there for good, and the file cannot be stored there anyway.
    if (os::folderAppendOnlyOrImmutable(fPath))
        return;
    // Nor does a file whose name is not text: its companion would be made under another name.
    if (QFile::encodeName(QFile::decodeName(fPath)) != fPath) {
        lockFile();
        return;
    }
    fLock.setStaleLockTime(30000);
    // Asked for every few milliseconds: QLockFile's own wait doubles its pauses, so a process behind
    // busy writers would look only a few times in the three seconds, find the lock taken each time
    // and go ahead without it.
    while (companionIsALockFile() && !(fHeld = fLock.tryLock(0)) && fLock.error() == QLockFile::LockFailedError &&
           !fDeadline.hasExpired())
        pauseBriefly();
    lockFile();
}

// Whether the companion is missing or a regular file, as a lock file is. Anything else is no lock any
// program holds, and QLockFile, which reads the companion it finds, would wait for good on a pipe
// and read a link to a device without end: the file's own lock is then taken alone.
bool FileLock::companionIsALockFile() const
{
    struct stat st {};
    return ::lstat(QFile::encodeName(fLock.fileName()).constData(), &st) != 0 ? errno == ENOENT : S_ISREG(st.st_mode);
}

FileLock::~FileLock()
{
    if (fFd >= 0)
        ::close(fFd);
}

// The lock on the file itself: an open-file-description lock, which no other descriptor of the
// file closing drops and which record locks of other programs (lockf, F_SETLK) respect. Only a
// regular file is opened (opening a device may do something); one that is replaced while the lock
// is waited for is locked anew.
void FileLock::lockFile()
{
    for (;;) {
        if (fFd >= 0) {
            ::close(fFd);
            fFd = -1;
        }
        struct stat st {};
        if (::lstat(fPath.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return;
        fFd = ::open(fPath.constData(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fFd < 0)
            return;
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        bool locked = false;
        while (!(locked = ::fcntl(fFd, F_OFD_SETLK, &whole) == 0) && (errno == EAGAIN || errno == EACCES || errno == EINTR) &&
               !fDeadline.hasExpired())
            pauseBriefly();
        struct stat held {}, now {};
        if (locked && ::fstat(fFd, &held) == 0 && ::stat(fPath.constData(), &now) == 0 && held.st_dev == now.st_dev &&
            held.st_ino == now.st_ino)
            return;
        if (!locked || fDeadline.hasExpired()) {
            ::close(fFd);
            fFd = -1;
            return;
        }
    }
}

void FileLock::follow()
{
    struct stat held {}, now {};
    const bool there = ::stat(fPath.constData(), &now) == 0;
    if (fFd >= 0 && ::fstat(fFd, &held) == 0 && there && held.st_dev == now.st_dev && held.st_ino == now.st_ino)
        return;
    if (fFd < 0 && !there)
        return;
    lockFile();
}

Update update(const QString &file, const std::function<bool(Contents &contents)> &change,
              std::optional<QFileDevice::Permissions> permissions, Contents *stored)
{
    // Locked where the change is stored: writers reaching one file through the user's own link
    // and through its name take one lock.
    const QByteArray target = os::writeTarget(file, os::LinkRule::FollowOwn);
    FileLock lock(target.isEmpty() ? QFile::encodeName(file) : target);
    // A program that takes no lock may change the file meanwhile: the change is made again on what
    // it left, a few times, and then given up rather than stored over it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        lock.follow();
        Contents contents = readSettled(file);
        const bool refused = contents.state == State::Unreadable || contents.doc.undecidable;
        if (!change(contents))
            return Update::Unchanged;
        if (refused || !readsBackAsChanged(contents.doc))
            return Update::Refused;
        if (stampOf(file) != contents.stamp)
            continue;
        // Looked at once more at the last moment: what another program wrote while the new file
        // was being written and synced is not replaced by a change made on what was there before.
        bool moved = false;
        const os::StillAsRead stillAsRead = [&](int folder, const char *name) {
            callHook(file, Moment::BeforeRename);
            struct stat st {};
            Stamp there;
            if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                there = stampFrom(st);
            else
                there.error = errno;
            moved = there != contents.stamp;
            return !moved;
        };
        os::AtomicFile out(file, saveOptions(permissions));
        if (!out.open() || !out.write(serialize(contents.doc)) || !out.commit(stillAsRead)) {
            if (moved)
                continue;
            return Update::Failed;
        }
        callHook(file, Moment::AfterRename);
        if (stored) {
            stored->state = State::Read;
            stored->doc = std::move(contents.doc);
            // The file renamed into place, not whatever the name holds by now.
            stored->stamp = stampFrom(out.placed());
        }
        return Update::Stored;
    }
    return Update::Failed;
}

} // namespace textfile
