#pragma once

// The tray picture sequence of the attention signal. The owner drives it
// from its timer (Timer2, 600 ms) and shows the picture each step returns.
class AttentionBlink
{
public:
    enum Picture { Picture1, Picture2 }; // the normal icon, the alert icon

    static constexpr int IntervalMs = 600;

    bool isBlinking() const { return m_blinking; }
    Picture shown() const { return m_shown; }

    // Starts blinking, or keeps it going from the picture shown: a second
    // signal while blinking does not restart the sequence.
    void raise() { m_blinking = true; }
    Picture tick()
    {
        m_shown = m_shown == Picture1 ? Picture2 : Picture1;
        return m_shown;
    }
    Picture stop()
    {
        m_blinking = false;
        m_shown = Picture1;
        return m_shown;
    }

private:
    bool m_blinking = false;
    Picture m_shown = Picture1;
};
