// The stored-layout reader's fuzz entry over its corpus, cut and with flipped bytes.

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdint>

// Runs the fuzz entry as an ordinary test by feeding it damaged variants of each corpus file; its
// result is ignored, so a crash or a sanitizer report is what fails.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

TEST(GridLayoutFuzzCorpus, EveryCorpusFileCutAndFlipped)
{
    const QDir corpus(QStringLiteral(KVOR_SOURCE_DIR "/fuzz/corpora/grid_layout"));
    const auto files = corpus.entryInfoList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    auto feed = [](const QByteArray &b) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(b.constData()), std::size_t(b.size()));
    };
    for (const QFileInfo &fi : files) {
        QFile f(fi.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        // Goes from the empty input up to and including the whole file.
        for (qsizetype cut = 0; cut <= data.size(); ++cut)
            feed(data.left(cut));
        for (qsizetype i = 0; i < data.size(); ++i) {
            // A fresh copy each round keeps the damage to one byte.
            QByteArray x = data;
            x[i] = char(x[i] ^ 0x5c);
            feed(x);
        }
    }
}
