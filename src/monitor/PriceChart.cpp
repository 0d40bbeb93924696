#include "PriceChart.h"
