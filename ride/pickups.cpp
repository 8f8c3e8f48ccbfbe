/*
 * Trigger callbacks that tell what entered by its tag. Only the pickup changes the run, by raising
 * the shared Score::scoreAmount; the other two just play sounds, and only while soundOn allows.
 */
#include "ride/pickups.h"

#include "ride/score.h"
#include "ride/sound_rule.h"

namespace ride {

void Coin::declare(kb::Fields<Coin>& f) { f.add("bananas", &Coin::bananas); }

void Coin::onTriggerEnter2D(kb::Collider2D& other) {
    if (other.object().tag() != "Player" || taken) return;
    taken = true;
    if (auto* s = object().get<kb::AudioSource>()) s->play();
    // Only the visible part is hidden. The trigger can still fire afterwards, which is why taken
    // is needed.
    if (bananas) bananas->setShown(false);
    ++Score::scoreAmount;
}

void BababanSound::declare(kb::Fields<BababanSound>& f) { f.add("impact", &BababanSound::impact); }

void BababanSound::onStart() { audioSource = object().get<kb::AudioSource>(); }

void BababanSound::onTriggerEnter2D(kb::Collider2D& other) {
    if (other.object().tag() != "item" || !soundOn()) return;
    if (audioSource) audioSource->playOneShot(impact, 1.0f);
}

void crash::onTriggerEnter2D(kb::Collider2D& other) {
    if (other.object().tag() != "head" || !soundOn()) return;
    if (auto* s = object().get<kb::AudioSource>()) s->play();
}

}  // namespace ride
