#include "orvan/graphasm/driver/entree.hpp"

int main(int argc, char** argv) { return orvan::graphasm::driver::principal(argc, argv); }
