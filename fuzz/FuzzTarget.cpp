#include "FuzzTarget.h"

namespace fuzz {

std::vector<Target> &targets()
{
    static std::vector<Target> list;
    return list;
}

} // namespace fuzz
