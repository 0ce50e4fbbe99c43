#include "orvan/graphasm/pipeline/graph_pack.hpp"
