// The built-in default schedule: the file a user gets on the first start, when no schedule
// file exists yet. It is kept byte for byte as published: 6373 characters, no line feed after
// the closing tag.
#include "files/SonaxisFiles.h"

// Holds a complete two-voice schedule as XML text: a binaural tone in 45 entries whose base
// frequency falls from 262.35 to 140 while its volume rises from 0.72 to 0.85, over one steady
// pink-noise entry. The header fields agree with the entries and have to be kept so by hand: 45 +
// 1 = 46 entries, and each voice lasts 4410 seconds. An entry's end values are the next one's
// start values, so the last 64 seconds lead back to the first entry's 262.35. In the raw literal
// quotes need no escapes, but every line break, space or C++ comment added inside becomes data.
const char main_DefaultSchedule[] = R"sonaxis(<!-- See: https://sonaxis2.example.org/ -->
<schedule>
<sonaxisfile_version>1.20070707</sonaxisfile_version>
<sonaxis_version>0.1.20080307</sonaxis_version>
<date>Tue Dec  4 00:00:00 2007
</date>
<title>Sonaxis Default Schedule</title>
<schedule_description>Basic meditation schedule with descending base frequency and compensating volume</schedule_description>
<author>Sonaxis</author>
<totaltime>4410</totaltime>
<voicecount>2</voicecount>
<totalentrycount>46</totalentrycount>
<loops>1</loops>
<overallvolume_left>1</overallvolume_left>
<overallvolume_right>1</overallvolume_right>
<stereoswap>0</stereoswap>
<voice>
<description>Meditative, spiking occasionally to maintain wakefulness</description>
<id>0</id>
<type>0</type>
<voice_state>1</voice_state>
<voice_hide>0</voice_hide>
<voice_mute>0</voice_mute>
<entrycount>45</entrycount>
<entries>
<entry parent="0" duration="9" volume_left="0.72" volume_right="0.72" beatfreq="0" basefreq="262.35" state="1"/>
<entry parent="0" duration="45" volume_left="0.73" volume_right="0.73" beatfreq="12" basefreq="262.1" state="1"/>
<entry parent="0" duration="60" volume_left="0.73" volume_right="0.73" beatfreq="8" basefreq="260.83" state="1"/>
<entry parent="0" duration="60" volume_left="0.73" volume_right="0.73" beatfreq="6" basefreq="259.14" state="1"/>
<entry parent="0" duration="120" volume_left="0.73" volume_right="0.73" beatfreq="5" basefreq="257.45" state="1"/>
<entry parent="0" duration="180" volume_left="0.73" volume_right="0.73" beatfreq="4.3" basefreq="254.07" state="1"/>
<entry parent="0" duration="180" volume_left="0.74" volume_right="0.74" beatfreq="4" basefreq="249" state="1"/>
<entry parent="0" duration="6" volume_left="0.74" volume_right="0.74" beatfreq="3.9" basefreq="243.94" state="1"/>
<entry parent="0" duration="6" volume_left="0.74" volume_right="0.74" beatfreq="7" basefreq="243.77" state="1"/>
<entry parent="0" duration="360" volume_left="0.74" volume_right="0.74" beatfreq="3.9" basefreq="243.6" state="1"/>
<entry parent="0" duration="6" volume_left="0.75" volume_right="0.75" beatfreq="4.2" basefreq="233.47" state="1"/>
<entry parent="0" duration="6" volume_left="0.75" volume_right="0.75" beatfreq="7" basefreq="233.3" state="1"/>
<entry parent="0" duration="180" volume_left="0.75" volume_right="0.75" beatfreq="3.9" basefreq="233.13" state="1"/>
<entry parent="0" duration="180" volume_left="0.76" volume_right="0.76" beatfreq="4" basefreq="228.06" state="1"/>
<entry parent="0" duration="6" volume_left="0.77" volume_right="0.77" beatfreq="3.9" basefreq="222.99" state="1"/>
<entry parent="0" duration="6" volume_left="0.77" volume_right="0.77" beatfreq="7" basefreq="222.82" state="1"/>
<entry parent="0" duration="340" volume_left="0.77" volume_right="0.77" beatfreq="3.9" basefreq="222.66" state="1"/>
<entry parent="0" duration="6" volume_left="0.78" volume_right="0.78" beatfreq="4.2" basefreq="213.08" state="1"/>
<entry parent="0" duration="6" volume_left="0.78" volume_right="0.78" beatfreq="7" basefreq="212.91" state="1"/>
<entry parent="0" duration="180" volume_left="0.78" volume_right="0.78" beatfreq="4" basefreq="212.75" state="1"/>
<entry parent="0" duration="180" volume_left="0.78" volume_right="0.78" beatfreq="4.2" basefreq="207.68" state="1"/>
<entry parent="0" duration="6" volume_left="0.79" volume_right="0.79" beatfreq="3.8" basefreq="202.61" state="1"/>
<entry parent="0" duration="6" volume_left="0.79" volume_right="0.79" beatfreq="7" basefreq="202.44" state="1"/>
<entry parent="0" duration="400" volume_left="0.79" volume_right="0.79" beatfreq="3.9" basefreq="202.27" state="1"/>
<entry parent="0" duration="6" volume_left="0.8" volume_right="0.8" beatfreq="4.2" basefreq="191.01" state="1"/>
<entry parent="0" duration="6" volume_left="0.8" volume_right="0.8" beatfreq="7" basefreq="190.84" state="1"/>
<entry parent="0" duration="180" volume_left="0.8" volume_right="0.8" beatfreq="4.2" basefreq="190.67" state="1"/>
<entry parent="0" duration="180" volume_left="0.8" volume_right="0.8" beatfreq="3.9" basefreq="185.61" state="1"/>
<entry parent="0" duration="6" volume_left="0.81" volume_right="0.81" beatfreq="4" basefreq="180.54" state="1"/>
<entry parent="0" duration="6" volume_left="0.81" volume_right="0.81" beatfreq="7" basefreq="180.37" state="1"/>
<entry parent="0" duration="300" volume_left="0.81" volume_right="0.81" beatfreq="4" basefreq="180.2" state="1"/>
<entry parent="0" duration="6" volume_left="0.82" volume_right="0.82" beatfreq="3.8" basefreq="171.76" state="1"/>
<entry parent="0" duration="6" volume_left="0.82" volume_right="0.82" beatfreq="7" basefreq="171.59" state="1"/>
<entry parent="0" duration="180" volume_left="0.82" volume_right="0.82" beatfreq="3.9" basefreq="171.42" state="1"/>
<entry parent="0" duration="180" volume_left="0.82" volume_right="0.82" beatfreq="4.1" basefreq="166.35" state="1"/>
<entry parent="0" duration="6" volume_left="0.83" volume_right="0.83" beatfreq="3.9" basefreq="161.28" state="1"/>
<entry parent="0" duration="6" volume_left="0.83" volume_right="0.83" beatfreq="7" basefreq="161.11" state="1"/>
<entry parent="0" duration="360" volume_left="0.83" volume_right="0.83" beatfreq="3.9" basefreq="160.94" state="1"/>
<entry parent="0" duration="6" volume_left="0.84" volume_right="0.84" beatfreq="4.1" basefreq="150.81" state="1"/>
<entry parent="0" duration="6" volume_left="0.84" volume_right="0.84" beatfreq="7" basefreq="150.64" state="1"/>
<entry parent="0" duration="180" volume_left="0.84" volume_right="0.84" beatfreq="3.9" basefreq="150.47" state="1"/>
<entry parent="0" duration="180" volume_left="0.84" volume_right="0.84" beatfreq="3.6" basefreq="145.41" state="1"/>
<entry parent="0" duration="6" volume_left="0.85" volume_right="0.85" beatfreq="4" basefreq="140.34" state="1"/>
<entry parent="0" duration="6" volume_left="0.85" volume_right="0.85" beatfreq="7" basefreq="140.17" state="1"/>
<entry parent="0" duration="64" volume_left="0.85" volume_right="0.85" beatfreq="4.3" basefreq="140" state="1"/>
</entries>
</voice>
<voice>
<description>Steady-state, no variation</description>
<id>1</id>
<type>1</type>
<voice_state>0</voice_state>
<voice_hide>0</voice_hide>
<voice_mute>0</voice_mute>
<entrycount>1</entrycount>
<entries>
<entry parent="1" duration="4410" volume_left="0.2" volume_right="0.2" beatfreq="0" basefreq="0" state="1"/>
</entries>
</voice>
</schedule>)sonaxis";
