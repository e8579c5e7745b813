// The file-list builder with its wildcard match, folders and the computer's name.

#include "runtime/utilities/KXfunc.h"

#include "platform/core/Exception.h"
#include "platform/system/Users.h"
#include "runtime/files/DiscAccess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int attributesOf(const QFileInfo &info)
{
    int attr = 0;
    if (info.isDir())
        attr |= faDirectory;
    else if (info.isFile())
        attr |= faArchive;
    else
        attr |= faSysFile;
    if (info.fileName().startsWith(QLatin1Char('.')))
        attr |= faHidden;
    if (!info.isWritable())
        attr |= faReadOnly;
    if (info.isSymLink())
        attr |= faSymLink;
    return attr;
}

// The entries of a folder whose names match the mask and whose special attributes (hidden,
// system, folder) are all allowed by the search attributes, in name order.
QList<TKXSearchRec> findEntries(const QString &folder, const QString &mask, int searchAttr)
{
    QList<TKXSearchRec> found;
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // "*.*" names every entry, also one without a dot.
    const bool all = mask == QLatin1String("*.*") || mask == QLatin1String("*");
    for (const QFileInfo &info : entries) {
        if (!all && !StrMatches(mask, info.fileName()))
            continue;
        TKXSearchRec rec;
        rec.Name = info.fileName();
        rec.Attr = attributesOf(info);
        if ((rec.Attr & (faHidden | faSysFile | faDirectory)) & ~searchAttr)
            continue;
        rec.Size = info.isFile() ? info.size() : 0;
        rec.Time = datetime::fromQDateTime(info.lastModified());
        found.append(rec);
    }
    return found;
}

} // namespace

bool StrMatches(const QString &mask, const QString &text, int start)
{
    if (mask.isEmpty())
        throw Exception(QStringLiteral("Hledaný text nesmí být prázdný!"));
    if (mask == QLatin1String("*"))
        return true;
    if (text.isEmpty())
        return false;
    if (start < 1 || start > text.size())
        throw Exception(QStringLiteral("Index je mimo rozsah!"));

    // Greedy match with backtracking to the last "*".
    qsizetype t = start - 1;
    qsizetype m = 0;
    qsizetype starMask = -1;
    qsizetype starText = 0;
    while (t < text.size()) {
        if (m < mask.size() && (mask[m] == QLatin1Char('?') || mask[m] == text[t])) {
            ++m;
            ++t;
        } else if (m < mask.size() && mask[m] == QLatin1Char('*')) {
            starMask = m++;
            starText = t;
        } else if (starMask >= 0) {
            m = starMask + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == QLatin1Char('*'))
        ++m;
    return m == mask.size();
}

bool TKXFunc::KX_AdvBuildFileList(const QString &path, int attr, QStringList &files,
                                  TKXAttributeMatch attributeMatch, TKXFileListOptions options,
                                  const QString &subfoldersMask, const TKXFileMatchFunc &fileMatchFunc)
{
    const QString fileMask = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const QString root = ExtractFilePath(path);
    QStringList folders{root};
    const int searchAttr = (attributeMatch == amExact || attributeMatch == amSuperSetOf) ? attr : faAnyFile;

    if (options.testFlag(flRecursive)) {
        for (qsizetype i = 0; i < folders.size(); ++i) {
            for (const TKXSearchRec &rec : findEntries(folders[i], QStringLiteral("*.*"), faAnyFile)) {
                // A linked folder is not entered, so that a link to a parent cannot loop.
                if ((rec.Attr & faDirectory) && !(rec.Attr & faSymLink))
                    folders.append(folders[i] + rec.Name + QLatin1Char('/'));
            }
        }
    }

    for (const QString &folder : std::as_const(folders)) {
        if (options.testFlag(flMaskedSubfolders) && !StrMatches(subfoldersMask, folder))
            continue;
        for (const TKXSearchRec &rec : findEntries(folder, fileMask, searchAttr)) {
            bool take = false;
            switch (attributeMatch) {
            case amAny:
                take = true;
                break;
            case amExact:
                take = rec.Attr == attr;
                break;
            case amSubSetOf:
                take = (rec.Attr & attr) == attr;
                break;
            case amSuperSetOf:
                take = (rec.Attr & ~attr) == 0;
                break;
            case amCustom:
                take = fileMatchFunc && fileMatchFunc(attr, rec);
                break;
            }
            if (take)
                files.append(options.testFlag(flFullNames) ? folder + rec.Name : rec.Name);
        }
    }
    return true;
}

QString GetCommonAppDataPath()
{
    // Machine-wide data of all users; KVOR_COMMON_APPDATA moves it (tests, installations
    // without a writable /var/lib).
    QString path = qEnvironmentVariableIsSet("KVOR_COMMON_APPDATA") ? qEnvironmentVariable("KVOR_COMMON_APPDATA")
                                                                     : QStringLiteral("/var/lib");
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.left(260);
}

namespace {

bool isNetworkPath(const QString &path)
{
    return path.size() > 2 && path.startsWith(QLatin1String("\\\\"));
}

QString withSeparator(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// The system's folder for temporary files: the configured one when it exists, else /tmp.
QString systemTempFolder()
{
    const QString configured = QDir::tempPath();
    return withSeparator(QFileInfo(configured).isDir() ? configured : QStringLiteral("/tmp"));
}

// A folder only this user may write: a real folder of the user's, closed to everyone else.
bool isPrivateFolder(const QByteArray &path, bool followLink)
{
    struct stat st {};
    const int r = followLink ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st);
    return r == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

// "korvel-<uid>" in the shared folder, created 0700; one that is there already must be the
// user's own private folder and not a link.
QString privateSubfolder(const QString &shared)
{
    const QByteArray path = QFile::encodeName(withSeparator(shared)) + "korvel-" + QByteArray::number(::geteuid());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    return isPrivateFolder(path, false) ? withSeparator(QFile::decodeName(path)) : QString();
}

} // namespace

bool CheckDirOrExeDir(QString &path)
{
    if (path.isEmpty())
        return false;
    path = withSeparator(path);
    if (isNetworkPath(path) || QFileInfo(path).isDir())
        return true;
    // A missing folder is replaced by the system's temporary folder, which can be written, never
    // by the program's own folder.
    path = systemTempFolder();
    return false;
}

bool CheckDirExists(QString &path)
{
    const QString previous = path;
    try {
        if (path.isEmpty())
            return false;
        path = withSeparator(path);
        return isNetworkPath(path) || QFileInfo(path).isDir();
    } catch (...) {
        path = previous;
        throw;
    }
}

QString GetTempFolder()
{
    // Each user has a temporary folder of their own, which nobody else can plant files or links
    // in: the configured one (TMPDIR, else /tmp) when it is private, else the session's runtime
    // folder, else a private folder in the shared one. Empty when there is none, so that no
    // caller writes into the current folder instead.
    QString shared = QDir::tempPath();
    if (shared.isEmpty() || !QFileInfo(shared).isDir())
        shared = QStringLiteral("/tmp");
    if (isPrivateFolder(QFile::encodeName(shared), true))
        return withSeparator(shared);
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(QFile::encodeName(runtime), true))
        return withSeparator(runtime);
    return privateSubfolder(shared);
}

QString GetComputerNameUpper()
{
    return os::computerName().left(15).toUpper();
}

void SafeSetFocus(QWidget *control)
{
    try {
        if (!control)
            return;
        QWidget *form = control->window();
        if (form && form->isVisible() && form->isEnabled() && control->isVisible() && control->isEnabled()
            && control->focusPolicy() != Qt::NoFocus)
            control->setFocus();
    } catch (...) {
    }
}
