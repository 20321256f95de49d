#pragma once

#include <QString>

namespace AppTestEnv {
/// The private per-user folders every test of this executable runs in (made before the first test).
QString DataHome();
QString ConfigHome();
} // namespace AppTestEnv
