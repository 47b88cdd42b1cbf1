// The default reminder sound shipped beside the program: a short, small,
// well-formed PCM WAV file that is not silent.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstdlib>

// Reads the sound file whole, checks the header fields at their fixed offsets, and then uses the
// header's own rate, channels and sample width to work out the playing time before scanning the
// samples for their peak.
TEST(DefaultSound, IsAShortWellFormedPcmWave)
{
    QFile file(QDir(TestSupport::ShippedDir()).filePath(QStringLiteral("Sounds/Remind.wav")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QByteArray wav = file.readAll();
    // The header reads below reach up to byte 43.
    ASSERT_GE(wav.size(), 44);
    EXPECT_LT(wav.size(), 64 * 1024) << "kept small";
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
    EXPECT_EQ(wav.mid(0, 4), QByteArray("RIFF"));
    // The RIFF size leaves out the first 8 bytes, the tag and the size itself.
    EXPECT_EQ(u32(4), quint32(wav.size() - 8));
    EXPECT_EQ(wav.mid(8, 8), QByteArray("WAVEfmt "));
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u16(20), 1) << "PCM";
    const quint16 channels = u16(22);
    const quint32 rate = u32(24);
    const quint16 bits = u16(34);
    EXPECT_EQ(u16(32), channels * bits / 8);
    EXPECT_EQ(u32(28), rate * channels * bits / 8);
    EXPECT_EQ(wav.mid(36, 4), QByteArray("data"));
    const quint32 data = u32(40);
    EXPECT_EQ(data, quint32(wav.size() - 44));
    const double seconds = double(data) / (rate * channels * bits / 8);
    EXPECT_GT(seconds, 0.2);
    EXPECT_LT(seconds, 2.0);
    // The scan below takes two bytes per sample.
    ASSERT_EQ(bits, 16);
    int peak = 0;
    // Widening to int first keeps the lowest sample, -32768, from overflowing in abs().
    for (int at = 44; at + 1 < wav.size(); at += 2)
        peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(wav.constData() + at))));
    EXPECT_GT(peak, 8000) << "audible";
    EXPECT_LT(peak, 32767) << "not clipped";
}
