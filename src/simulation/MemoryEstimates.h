#pragma once
// What the machine and this process have of memory, and what the console's modes that work on
// a run's stored files allocate at their peak.

class TRoom;

// Physical memory of the machine, bytes; 0 when unknown.
double PhysicalMemory();

// The address space this process may use (its limit), bytes; 0 when unlimited.
double AddressSpaceLimit();

// What this process holds now, bytes: its address space (virtual) or its resident memory; 0
// when unknown.
double ProcessBytes(bool virtualSize);

// The response length of every pair, samples: as long as the farthest pair needs (the room
// check lengthens it so); the distance of the farthest pair, metres.
double ResponseSamples(const TRoom& room, double& farthest);

// The channels of receiver R's responses: its pattern's, 1 without one.
unsigned ReceiverChannels(const TRoom& room, unsigned R);

// What each mode allocates at its peak, bytes, on top of what the loaded project holds: the
// pairs' responses, and for the pairs worked on side by side their read buffers, band filters,
// parameters and, with auralization, the convolutions and sound files.
double RayFilesMemoryBytes(const TRoom& room);
double AuralizeMemoryBytes(const TRoom& room);
