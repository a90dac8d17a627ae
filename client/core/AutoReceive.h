#pragma once

// The interval of automatic receiving, kept in config.ini (SMS/AutoRecInterval) so that a start with
// automatic receiving on uses the interval chosen last.
int StoredAutoRecInterval();
void StoreAutoRecInterval(int seconds);
