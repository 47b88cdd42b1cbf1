// Writes the default reminder sound: a short two-note chime as a mono
// 16-bit PCM WAV file. Generated at build time so that no binary sound
// file is kept in the repository.
//
// Usage: daymark_soundgen <output.wav>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int SampleRate = 11025;
constexpr double Pi = 3.14159265358979323846;

void Put16(std::vector<unsigned char>& out, int value)
{
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

void Put32(std::vector<unsigned char>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFF));
}

void PutTag(std::vector<unsigned char>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(tag[i]));
}

// One note: a sine with its octave, a quick attack and an exponential fade.
void Note(std::vector<std::int16_t>& samples, double frequency, double seconds)
{
    const int count = static_cast<int>(seconds * SampleRate);
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / SampleRate;
        const double attack = std::min(1.0, t / 0.005);
        const double envelope = attack * std::exp(-t * 7.0);
        const double wave = 0.8 * std::sin(2 * Pi * frequency * t) + 0.2 * std::sin(4 * Pi * frequency * t);
        samples.push_back(static_cast<std::int16_t>(std::lround(wave * envelope * 0.6 * 32767)));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: daymark_soundgen <output.wav>\n");
        return 2;
    }
    std::vector<std::int16_t> samples;
    Note(samples, 880.0, 0.18);  // A5
    Note(samples, 1318.5, 0.42); // E6

    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<unsigned char> out;
    PutTag(out, "RIFF");
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1); // PCM
    Put16(out, 1); // mono
    Put32(out, SampleRate);
    Put32(out, SampleRate * 2);
    Put16(out, 2);
    Put16(out, 16);
    PutTag(out, "data");
    Put32(out, dataBytes);
    for (std::int16_t s : samples)
        Put16(out, s);

    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
