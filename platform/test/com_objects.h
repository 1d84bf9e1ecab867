// How many of the layer's COM objects (shell links, WBEM locators, services, enumerators and
// class objects) are alive: a released registration or query leaves none behind.
#pragma once

namespace plat::test {

int LiveComObjects();

}  // namespace plat::test
