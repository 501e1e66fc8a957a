#include "features/entertainment_space/services/light_stream_engine.h"
