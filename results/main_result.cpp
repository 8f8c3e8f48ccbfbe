/*
 * Fills a label once, in onStart, from the best time stored for levelname, or with a not-passed
 * text when the record is zero or less. A time stored later does not reach the label, since
 * nothing here reads the store again.
 */
#include "results/main_result.h"

#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "results/best_time.h"

namespace results {

const char* notPassedText(const std::string& language) {
    static const struct {
        const char* code;
        const char* text;
    } table[] = {
        {"", "The level is not passed"},  {"Eng", "The level is not passed"},
        {"Rus", "Уровень не пройден"},    {"Jap", "レベルは渡されません"},
        {"Kor", "레벨이 전달되지 않았습니다"}, {"Chi", "水平不通过"},
        {"Ger", "Level fehlgeschlagen"},  {"Ita", "Livello non superato"},
        {"Spa", "Nivel no superado"},     {"Fra", "Le niveau n'est pas passé"},
    };
    // The code must match exactly, case included; "" has a row of its own, so an empty language
    // gives the English text.
    for (auto& row : table)
        if (language == row.code) return row.text;
    return nullptr;
}

void MainResult::declare(kb::Fields<MainResult>& f) {
    f.add("levelname", &MainResult::levelname).add("key", &MainResult::key).add("minutes", &MainResult::minutes);
    f.add("seconds", &MainResult::seconds).add("record", &MainResult::record).add("language", &MainResult::language);
}

void MainResult::onStart() {
    kb::Store& store = kb::engine().store();
    key = bestTimeKey(levelname);
    language = store.getString("Language");
    record = store.getFloat(key);
    // timeText also sets minutes and seconds through its reference parameters, so it runs before
    // the label is looked up and even when the not-passed text will be shown.
    std::string text = timeText(record, minutes, seconds);
    auto* label = object().get<kb::TextLabel>();
    if (!label) return;
    if (record <= 0.0f) {
        // A code with no row keeps the scene's text.
        if (const char* t = notPassedText(language)) label->text = t;
    } else {
        label->text = text;
    }
}

}  // namespace results
