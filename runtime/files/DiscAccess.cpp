#include "runtime/files/DiscAccess.h"

#include "platform/qrcode/QrCode.h"
#include "platform/system/SystemError.h"
#include "runtime/utilities/KXfunc.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where a save or a copy onto fileName writes: the file itself, or what a link of that name
// points to (a save writes through links, everywhere alike).
QByteArray resolvedTarget(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (info.isSymLink()) {
        const QString canonical = info.canonicalFilePath();
        return QFile::encodeName(canonical.isEmpty() ? info.symLinkTarget() : canonical);
    }
    return QFile::encodeName(fileName);
}

// Whether an existing file may be replaced: one whose owner has no write permission is
// read-only (as the read-only attribute, whoever asks, root too); another user's file only when
// this process may write it. errno EACCES when not.
bool mayReplace(const QByteArray &path)
{
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return true;  // nothing to replace (or a folder, which the rename refuses)
    const bool readOnly = !(st.st_mode & S_IWUSR);
    const bool foreign = st.st_uid != ::geteuid() && ::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0;
    if (readOnly || foreign) {
        errno = EACCES;
        return false;
    }
    return true;
}

// A new file beside path with the usual permissions (0666 less the umask); -1 with errno.
int createBeside(const QByteArray &path, QByteArray &tmpName)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = path.left(slash + 1);
    const QByteArray name = path.mid(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmpName = folder + '.' + name + ".~" + QByteArray::number(QRandomGenerator::system()->generate(), 36);
        const int fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool writeAll(int fd, const char *data, qint64 size)
{
    for (qint64 done = 0; done < size;) {
        const ssize_t w = ::write(fd, data + done, size_t(size - done));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += w;
    }
    return true;
}

// Puts the written file (still open as fd) in place of path: on disk first, then renamed over
// it, or with failIfExists linked, so that a file that appeared meanwhile stays. The temporary
// file is gone afterwards in every case; false with errno.
bool commitBeside(int fd, const QByteArray &tmpName, const QByteArray &path, bool failIfExists)
{
    bool ok = ::fsync(fd) == 0;
    int e = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok) {
        ok = failIfExists ? ::link(tmpName.constData(), path.constData()) == 0
                          : ::rename(tmpName.constData(), path.constData()) == 0;
        e = errno;
    }
    if (failIfExists || !ok)
        ::unlink(tmpName.constData());
    errno = e;
    return ok;
}

// Writes the content as the file: either whole or the old file as it was. A file that cannot be
// created there is the platform's file-creation error; a write that fails says why in Czech.
void writeAtomically(const QString &fileName, const QByteArray &content)
{
    const QByteArray path = resolvedTarget(fileName);
    struct stat old {};
    const bool existed = ::stat(path.constData(), &old) == 0 && S_ISREG(old.st_mode);
    QByteArray tmpName;
    const int fd = mayReplace(path) ? createBeside(path, tmpName) : -1;
    if (fd < 0)
        throw EFCreateError(QStringLiteral("Soubor '%1' nelze vytvořit. %2").arg(fileName, os::systemErrorText(os::lastErrorCode())));
    if (existed)
        ::fchmod(fd, old.st_mode & 07777);
    if (!writeAll(fd, content.constData(), content.size())) {
        const int e = errno;
        ::close(fd);
        ::unlink(tmpName.constData());
        errno = e;
    } else if (commitBeside(fd, tmpName, path, false)) {
        return;
    }
    throw Exception(QStringLiteral("Do souboru '%1' nelze zapsat. %2").arg(fileName, os::systemErrorText(os::lastErrorCode())));
}

QByteArray linesToText(const QStringList &lines)
{
    QByteArray text;
    for (const QString &line : lines) {
        text += line.toUtf8();
        text += '\n';
    }
    return text;
}

qrcode::Level qrLevel(TErrorCorretion level)
{
    switch (level) {
    case QualityLow:
        return qrcode::Level::Low;
    case QualityMedium:
        return qrcode::Level::Medium;
    case QualityStandard:
        return qrcode::Level::Quartile;
    case QualityHigh:
        break;
    }
    return qrcode::Level::High;
}

// mkdir -p that keeps errno of the step that failed.
bool makePath(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    for (qsizetype i = 1; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '/')
            continue;
        const QByteArray part = p.left(i);
        struct stat st {};
        if (::stat(part.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                errno = ENOTDIR;
                return false;
            }
            continue;
        }
        if (::mkdir(part.constData(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// Copies through a temporary file beside the target, so that a target is either whole or
// untouched, under the same rules as a save. With failIfExists an existing target is never
// replaced (errno EEXIST).
bool copyFile(const QString &from, const QString &to, bool failIfExists)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = resolvedTarget(to);
    const int in = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(in);
        errno = e;
        return false;
    }
    if (failIfExists && (::access(dst.constData(), F_OK) == 0 || QFileInfo(to).isSymLink())) {
        ::close(in);
        errno = EEXIST;
        return false;
    }
    QByteArray tmp;
    const int out = mayReplace(dst) ? createBeside(dst, tmp) : -1;
    if (out < 0) {
        const int e = errno;
        ::close(in);
        errno = e;
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (!writeAll(out, buffer, n)) {
            ok = false;
            break;
        }
    }
    const int e = errno;
    ::close(in);
    if (!ok) {
        ::close(out);
        ::unlink(tmp.constData());
        errno = e;
        return false;
    }
    ::fchmod(out, st.st_mode & 07777);
    return commitBeside(out, tmp, dst, failIfExists);
}

int copyErrorCode(const QString &to)
{
    const int e = errno;
    if (e == ENOENT && !QFileInfo(QFileInfo(to).absolutePath()).isDir())
        return os::kErrPathNotFound;
    return os::errorCodeFromErrno(e);
}

} // namespace

QString ExtractFilePath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString TDiscAccess::p_GetFolderAccessDeniedMsg(const QString &pPath, bool pUkazKamSeObratit)
{
    const QString folder = ExtractFilePath(pPath);
    if (pUkazKamSeObratit)
        return QStringLiteral("Není povolen zápis do složky '%1'.\r\n\r\nProgram nebude fungovat korektně. Pro nápravu "
                              "kontaktuje svého správce sítě, případně se obraťte na oddělení technické podpory "
                              "společnosti KORVEL.")
            .arg(folder);
    return QStringLiteral("Není povolen zápis do složky '%1'.").arg(folder);
}

bool TDiscAccess::p_SaveToFile(const QString &pFile, const TSaveSource &pCo, const QString &pMsg, bool pQR,
                               const QString &pText, int pMargin, int pPixelSize, TErrorCorretion pLevel)
{
    try {
        if (pFile.trimmed().isEmpty())
            throw Exception(QStringLiteral("Název souboru není zadán."));
        if (const auto *lines = std::get_if<QStringList>(&pCo)) {
            writeAtomically(pFile, linesToText(*lines));
        } else if (const auto *blob = std::get_if<TSaveBlob>(&pCo)) {
            writeAtomically(pFile, blob->content);
        } else if (const auto *document = std::get_if<TSaveDocument>(&pCo)) {
            if (*document)
                (*document)(pFile);
        } else if (std::holds_alternative<TSaveReport>(pCo)) {
            throw Exception(QStringLiteral("Export sestavy přes exportní filtr není v této verzi programu k dispozici."));
        } else if (pQR) {
            writeAtomically(pFile, qrcode::pngData(pText, qrLevel(pLevel), pPixelSize, pMargin));
        } else {
            throw Exception(QStringLiteral("Uložení dokumentu přes automatizaci (SaveAs) není v této verzi programu k dispozici."));
        }
        if (!QFileInfo::exists(pFile))
            throw Exception(QStringLiteral("Výsledný soubor nebyl nalezen."));
        return true;
    } catch (const EFCreateError &) {
        MsgWarning(p_GetFolderAccessDeniedMsg(pFile, true));
    } catch (const Exception &e) {
        const QString message = pMsg.trimmed().isEmpty() ? QStringLiteral("Při zápisu do souboru došlo k chybě!") : pMsg;
        MsgWarning(message + QStringLiteral("\r\n") + e.message());
    }
    return false;
}

bool TDiscAccess::p_DirCreate(const QString &pPath, const QString &pMsgIfFail, bool pShowError)
{
    try {
        QString path = pPath.trimmed();
        if (path.isEmpty())
            return false;
        QString bare = path;
        while (bare.size() > 1 && bare.endsWith(QLatin1Char('/')))
            bare.chop(1);
        bool result = makePath(bare);
        int code = result ? 0 : os::lastErrorCode();
        if (result) {
            result = CheckDirExists(path);
            if (!result)
                code = os::kErrPathNotFound;
        }
        if (!result) {
            QString text;
            TKXFunc::ShellExecErrorText(code, path, pMsgIfFail, text, true, pShowError);
        }
        return result;
    } catch (...) {
        return false;
    }
}

bool TDiscAccess::p_CopyFile(const QString &pExistingFileName, const QString &pNewFileName, bool pFailIfExists,
                             const QString &pDefMsg, bool pSilent)
{
    const bool ok = copyFile(pExistingFileName, pNewFileName, pFailIfExists);
    if (ok || pSilent)
        return ok;
    const int code = copyErrorCode(pNewFileName);
    const QString prefix = !pDefMsg.isEmpty()
                               ? pDefMsg
                               : QStringLiteral("Chyba při kopírování souboru. Cílový soubor nemohl být vytvořen.\r\n(")
                                     + pNewFileName + QLatin1Char(')');
    QString text;
    TKXFunc::ShellExecErrorText(code, pNewFileName, prefix, text, true, true);
    return false;
}

bool TDiscAccess::p_TestPristupu(const QString &ppPath)
{
    const QString folder = ExtractFilePath(ppPath);
    // A file of that name that is there already belongs to someone else: it is neither
    // overwritten nor deleted; the test writes a free name instead.
    QString testFile = folder + QStringLiteral("test.txt");
    for (int i = 1; QFileInfo::exists(testFile) || QFileInfo(testFile).isSymLink(); ++i)
        testFile = folder + QStringLiteral("test~%1.txt").arg(i);
    bool result = false;
    try {
        result = SaveStringsToFile(testFile, QStringList(), QString());
    } catch (...) {
        result = false;
    }
    QFile::remove(testFile);
    return result;
}

bool SaveStringsToFile(const QString &fileName, const QStringList &list, const QString &message)
{
    return TDiscAccess::p_SaveToFile(fileName, TSaveSource(list), message, false, QString(), 0, 0, QualityHigh);
}
