/*
 * Wraps a pthread mutex that asks for the priority-inheritance protocol; if setting that protocol
 * or creating the mutex with it fails, a default mutex is created instead, and lock and unlock
 * forward to the pthread calls.
 */
#include "dsp/PriorityInheritanceMutex.h"

namespace Tolvern::Korvane
{

PriorityInheritanceMutex::PriorityInheritanceMutex() noexcept
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init (&attributes);

    if (pthread_mutexattr_setprotocol (&attributes, PTHREAD_PRIO_INHERIT) != 0
        || pthread_mutex_init (&mutex, &attributes) != 0)
        pthread_mutex_init (&mutex, nullptr);

    pthread_mutexattr_destroy (&attributes);
}

PriorityInheritanceMutex::~PriorityInheritanceMutex()
{
    pthread_mutex_destroy (&mutex);
}

void PriorityInheritanceMutex::lock() noexcept
{
    pthread_mutex_lock (&mutex);
}

void PriorityInheritanceMutex::unlock() noexcept
{
    pthread_mutex_unlock (&mutex);
}

} // namespace Tolvern::Korvane
