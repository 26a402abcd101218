#pragma once
// Whole numbers out of the numbers that documents, settings files and the
// controller's answers carry. A double cast to an integer type beyond that
// type's range, an infinity or NaN is undefined behaviour, in practice a
// wrong number kept without a word; every such conversion in the program
// goes through here, and a number that does not fit is refused instead.
//
//   fromDouble  the whole part (the fraction dropped, toward zero) when the
//               double lies in [-2^63, 2^63): the range of long long. NaN,
//               the infinities and anything beyond give nothing.
//               -0.0 gives 0: an integer has no negative zero.
//               From 2^53 on a double has no fraction and is taken exactly
//               as it is: a text such as 2^53 + 1 read as a double is
//               already 2^53, and that is what is kept (the readers keep an
//               integer text as an integer, with every digit).
//   toInt       a 64-bit value as int, when it fits.
#include <optional>

namespace wholenumber {

std::optional<long long> fromDouble(double value);
std::optional<int> toInt(long long value);

} // namespace wholenumber
