#pragma once
// Host parameter indices. The order is the host's and the documents' order:
// never reorder.

enum ParamId : int {
  kgui_scale = 0,
  ktooltips,
  kos_mode,
  klisten_mode,
  kin_cfg,
  kin_enable_filter,
  kMB_HP,
  kMB_LP,
  kMB_SL,
  ksc_cfg,
  kdet_cfg,
  kdet_enable_filter,
  kDF_HP,
  kDF_LP,
  kDF_SL,
  kCL_type,
  kLDet_mode,
  kRMS_window,
  kThreshold_db,
  kGainStage_mode,
  kRatio,
  kKnee_db,
  kAttack_ms,
  kRelease_ms,
  kAutoRelease,
  kMakeupgain_db,
  kAutoMakeupgain,
  kdry_wet,
  klookahead,
  kmaxgr,
  kHold_ms,
  kupdate_check,
  kNumParams
};

// The one parameter outside the host list: the plug-in menu's fixed GUI scales.
constexpr int kfixed_gui_scale = 50;
