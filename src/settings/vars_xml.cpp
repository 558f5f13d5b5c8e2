/*
 * Holds the settings description as one constant text and hands out its address. Inside the text,
 * parts refer to each other by id: variables name a scale or a struct, the controls of a workspace
 * name variables of their object, and the settings section at the end names the objects. An id
 * that changes must change at each place that refers to it. Some pairs differ slightly, such as
 * the variable redundancy_delay with its scale redundant_delay, and one showvar reaches into
 * another object by the path /vu.settings.quality.support_partial_keyframe.
 */
#include "settings/vars_xml.h"

namespace {

// The description is fixed: it is not generated from the records and nothing parses it.
constexpr char kVarsXml[] =
    R"xml(<process title="Quarnel.CX" default_name="" preset_extension="qrnl">
 <defines></defines>
 <scales>
  <scale mode="float" id="dB" unit="dB" step="0.1" min="-6" max="6" precision="1" stepvminor="1" stepvmajor="2"></scale>
  <scale mode="bool" id="on" checked="On" unchecked="Off"></scale>
  <scale mode="string" id="string"></scale>
  <scale mode="float" id="mpxkHz" unit="kHz" step="0.1" min="0.0" max="100." precision="1" stepvminor="5" stepvmajor="25"></scale>
  <scale mode="int" id="ttl" step="1" min="1" max="255" precision="0"></scale>
  <scale mode="int" id="bitrate" unit="kbps" step="1" min="300" max="576" precision="0"></scale>
  <scale mode="int" id="redundant_delay" unit="packets" step="1" min="0" max="255" precision="0"></scale>
  <scale mode="int" id="redundancy_overhead" unit="packets" step="1" min="0" max="255" precision="0"></scale>
  <scale mode="float" id="keyframe_interval" unit="sec" step="0.1" min="0" max="5" precision="1"></scale>
  <scale mode="int" id="limit_extra_rate" unit="kbit/s" step="1" min="0" max="512" precision="0"></scale>
  <scale mode="int" id="limit_rate_vu" unit="kbit/s" step="1" min="0" max="300000" precision="0"></scale>
  <scale mode="string" id="host"></scale>
  <scale mode="int" id="port" step="1" min="0" max="65535" precision="0"></scale>
  <scale mode="enum" id="general_status">
   <value id="OK" name="OK" value="0"></value>
   <value id="Off" name="Off"></value>
   <value id="MissingLibrary" name="Missing library"></value>
   <value id="WaitingAudio" name="Waiting audio"></value>
   <value id="Creating" name="Creating"></value>
  </scale>
  <scale mode="enum" id="qrnl_encoding_version">
   <value id="V1" name="Version 1" value="1"></value>
   <value id="V2" name="Version 2" value="2"></value>
   <value id="V3" name="Version 3" value="3"></value>
   <value id="V4" name="Version 4" value="4"></value>
   <value id="V5" name="Version 5" value="5"></value>
  </scale>
  <scale mode="enum" id="qrnl_bitrates">
   <value id="300" name="300 kbit/s (V5+)" value="300"></value>
   <value id="320" name="320 kbit/s (standard)" value="320"></value>
   <value id="340" name="340 kbit/s" value="340"></value>
   <value id="360" name="360 kbit/s" value="360"></value>
   <value id="384" name="384 kbit/s" value="384"></value>
   <value id="400" name="400 kbit/s" value="400"></value>
   <value id="448" name="448 kbit/s" value="448"></value>
   <value id="512" name="512 kbit/s" value="512"></value>
   <value id="576" name="576 kbit/s" value="576"></value>
   <value id="640" name="640 kbit/s (V4+)" value="640"></value>
   <value id="704" name="704 kbit/s (V4+)" value="704"></value>
   <value id="768" name="768 kbit/s (V4+)" value="768"></value>
   <value id="800" name="800 kbit/s (V4+)" value="800"></value>
  </scale>
  <scale mode="enum" id="bs1770_vutype">
   <value id="Momentary" name="Momentary"></value>
   <value id="ShortTerm" name="Short-Term"></value>
   <value id="LongTerm" name="Long-Term"></value>
  </scale>
 </scales>
 <structs>
  <struct id="peakhold">
   <var id="hold" scale="dB"></var>
   <var id="pk" scale="dB"></var>
  </struct>
  <struct id="peakhold_stereo">
   <var id="hold" channel="2" scale="dB"></var>
   <var id="pk" channel="2" scale="dB"></var>
  </struct>
  <struct id="vupeakhold_stereo">
   <var id="hold" channel="2" scale="dB"></var>
   <var id="pk" channel="2" scale="dB"></var>
   <var id="vu" channel="2" scale="dB"></var>
  </struct>
  <struct id="peak_kHz">
   <var id="hold" scale="mpxkHz"></var>
   <var id="pk" scale="mpxkHz"></var>
  </struct>
  <struct id="dest_status">
   <var id="error" scale="on" default="false" title="Error"></var>
   <var id="error_string" scale="string" title="Error detail"></var>
  </struct>
  <struct id="dests">
   <var id="on" scale="on" default="false" title="On"></var>
   <var id="host" scale="host" title="IP"></var>
   <var id="port" scale="port" default="8854" title="Port"></var>
   <var id="qos" scale="on" default="true" title="Qos"></var>
   <var id="iface" scale="string" title="Network interface"></var>
   <var id="ttl" scale="ttl" default="8" title="Multicast TTL"></var>
   <var id="descr" scale="string" title="Description"></var>
  </struct>
 </structs>
 <objects>
  <object id="quality">
   <preset>
    <var id="bitrate" scale="qrnl_bitrates" default="320" title="Bitrate"></var>
    <var id="version" scale="qrnl_encoding_version" default="V4" title="Encoding Version"></var>
    <var id="rtp" scale="on" default="0" title="RTP packet headers"></var>
   </preset>
   <vu>
    <var id="active" scale="on"></var>
    <var id="support_rtp" scale="on"></var>
    <var id="support_partial_keyframe" scale="on"></var>
    <var id="status" scale="general_status" title="Status"></var>
    <var id="lib_version" scale="string" title="Library version"></var>
    <var id="error" scale="on"></var>
   </vu>
   <vupanel></vupanel>
   <workspace id="processquarnel" title="QRNL" statevar="status:error@Status|lib_version@Encoder Version">
    <diagram title="Quality settings"></diagram>
    <vu></vu>
    <config mode="Basic">
     <row>
      <combo var="bitrate"></combo>
      <combo var="version"></combo>
      <onoff var="rtp" showvar="support_rtp"></onoff>
     </row>
    </config>
   </workspace>
  </object>
  <object id="recovery">
   <preset>
    <var id="redundancy_delay" scale="redundant_delay" default="64" title="Error Correction size/Delay"></var>
    <var id="redundancy_overhead" scale="redundancy_overhead" default="4" title="Error Correction overhead"></var>
    <var id="keyframe_interval" scale="keyframe_interval" default="0.5" title="Keyframe interval"></var>
    <var id="partial_keyframe_interval" scale="keyframe_interval" default="0" title="Partial keyframe interval"></var>
    <var id="limit_extra_rate" scale="limit_extra_rate" default="100" title="Limit extra rate"></var>
   </preset>
   <vu>
    <var id="limit_rate_vu" scale="limit_rate_vu" title="Limit rate below"></var>
   </vu>
   <vupanel></vupanel>
   <workspace id="processquarnel" title="QRNL">
    <diagram title="Error recovery"></diagram>
    <vu></vu>
    <config mode="Basic">
     <row>
      <slider var="redundancy_delay"></slider>
      <slider var="redundancy_overhead"></slider>
     </row>
    </config>
    <config mode="Advanced">
     <row>
      <slider var="redundancy_delay"></slider>
      <slider var="redundancy_overhead"></slider>
     </row>
     <row>
      <slider var="keyframe_interval"></slider>
      <slider var="partial_keyframe_interval" showvar="/vu.settings.quality.support_partial_keyframe"></slider>
     </row>
     <row>
      <slider var="limit_extra_rate"></slider>
      <metertext var="limit_rate_vu"></metertext>
     </row>
    </config>
   </workspace>
  </object>
  <object id="targets">
   <preset>
    <var id="dests" channel="dynamic" struct="dests" title="Destinations"></var>
   </preset>
   <vu>
    <var id="ifaces" channel="dynamic" scale="string"></var>
    <var id="dest_status" channel="dynamic" struct="dest_status"></var>
   </vu>
   <vupanel></vupanel>
   <workspace id="processquarnel" title="QRNL">
    <diagram title="QRNL targets"></diagram>
    <vu></vu>
    <config mode="Basic">
     <rowtable>
      <dynamictable var="dests" entrytitle="Dest %NUM%" entrytitlelong="Destination %NUM%" allowcopy="false">
       <onoff var="on"></onoff>
       <edit var="host"></edit>
       <edit var="port"></edit>
       <onoff var="qos"></onoff>
       <edit var="ttl"></edit>
       <combo var="iface" listitemvar="ifaces"></combo>
       <edit var="descr"></edit>
      </dynamictable>
     </rowtable>
    </config>
   </workspace>
  </object>
 </objects>
 <preset></preset>
 <settings>
  <object id="quality" object="quality" title="Quality settings"></object>
  <object id="recovery" object="recovery" title="Error recovery"></object>
  <object id="targets" object="targets" title="QRNL targets"></object>
 </settings>
 <statusbar></statusbar>
 <vutable></vutable>
 <channelbar></channelbar>
 <options></options>
</process>)xml";

}  // namespace

// The array is a compile-time constant, so the call builds nothing, takes no lock and works even
// while other static objects are still being initialised. The raw literal keeps its line breaks
// and indentation as part of the text, which starts directly at the process element, without an
// XML declaration. When editing it, keep defaults in line with their scales: port 8854 lies within
// 0 to 65535, ttl 8 within 1 to 255, and version names the value id V4, not the number 4. The two
// redundancy sliders stand in both the Basic and the Advanced page of recovery, so a change to one
// page does not reach the other.
const char* GetVarsXML() { return kVarsXml; }
