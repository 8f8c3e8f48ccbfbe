#include "results/register.h"

#include "platform/fields.h"
#include "results/admanager.h"
#include "results/main_result.h"
#include "results/scoreshow.h"

namespace results {

void registerComponents() {
    kb::Registry& r = kb::Registry::get();
    r.add<Scoreshow>("Scoreshow");
    r.add<showscorelosegame>("showscorelosegame");
    r.add<MainResult>("MainResult");
    r.add<Admanager>("Admanager");
}

}  // namespace results
