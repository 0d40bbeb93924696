#include "PreGameCheck.h"
