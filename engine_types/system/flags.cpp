/*
 * Compiles flags once for the seven integer types that flags.h declares extern, for other files to
 * link.
 */
#include "engine_types/system/flags.h"

namespace NUX::SYSTEM {

template class flags<std::int64_t>;
template class flags<int>;
template class flags<short>;
template class flags<char>;
template class flags<unsigned int>;
template class flags<unsigned short>;
template class flags<unsigned char>;

} // namespace NUX::SYSTEM
