#pragma once

#include <string>

// What the project file keeps of each kind of number: the decimals its writer writes them with,
// and a number as it comes back once written and read (the reader's conversions included).
// A program that lets the user type a number commits it so, so that what runs is what is saved.
namespace ProjectFile {

constexpr int kPositionDecimals = 2;     // coordinates of sources, receivers and vertices (m)
constexpr int kRadiusDecimals = 1;       // a receiver's radius (m)
constexpr int kAngleDecimals = 1;        // rotations (degrees)
constexpr int kLevelDecimals = 1;        // a source's SPL at 1 m and a source type's gains (dB)
constexpr int kCoefficientDecimals = 2;  // absorption and scattering
constexpr int kTemperatureDecimals = 1;  // TEMPERATURE (C)
constexpr int kPressureDecimals = 2;     // PRESSURE (atm)
constexpr int kHumidityDecimals = 1;     // HUMIDITY (%)
constexpr int kMaxTimeDecimals = 2;      // MAX_TIME (s)
constexpr int kStopDecayDecimals = 0;    // STOP_DECAY (dB)
constexpr int kSampleRateDecimals = 0;   // SAMPLE_RATE (Hz)

// "%1.<decimals>f" in the "C" locale, as the writer writes every number.
std::string Fixed(double value, int decimals);

// `value` written with `decimals` decimals and read back.
double AsFileKeeps(double value, int decimals);

// A setting (ENVIRONMENT, SIMULATION) as the file keeps it: the reader reads settings as floats.
// One beyond the float range is left as it is (the reader refuses it).
double SettingAsFileKeeps(double value, int decimals);

// An absorption as the reader holds it: 1 and above is held just below 1.
float AbsorptionAsReaderHolds(float absorption);

// A source type's band gain read in dB, as the reader holds it.
float GainFromDB(double dB);

}  // namespace ProjectFile
