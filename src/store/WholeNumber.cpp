#include "WholeNumber.h"

#include <limits>

namespace wholenumber {

std::optional<long long> fromDouble(double value)
{
    // Both bounds are powers of two, exact as doubles; NaN fails either test.
    constexpr double kBelow = 0x1p63;
    if (!(value >= -kBelow && value < kBelow))
        return std::nullopt;
    return static_cast<long long>(value);
}

std::optional<int> toInt(long long value)
{
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace wholenumber
