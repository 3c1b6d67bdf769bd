// The radio audio engine: the two audio contexts, the volume model, the effects chain, tones,
// microphone capture, voice playback and background sounds. The console core makes one engine
// and keeps it for the page's life. Each concern's algorithm lives in its own file; this class holds
// the engine's state and its public members.
import { keepContextRunning, rampParam, resumeIfSuspended } from './audioContexts';
import {
  gunshotVolumeFromDistance,
  playGunshot,
  preloadGunshot,
  setupBackgroundAudio,
  startHeliForPlayer,
  startSirenForPlayer,
  startTransmissionAudio,
  stopBackgroundAudio,
  stopHeliForPlayer,
  stopSirenForPlayer,
  stopTransmissionAudio,
  wireGunshotToBgGain,
  type BackgroundEntry,
  type BackgroundKind,
} from './backgroundSounds';
import { ensureFXChain, setRadioFxConfig } from './fxChain';
import { playbackLibrary, type SoundObject } from './howlerAdapter';
import {
  buildMicNormChain,
  ensureMicStream,
  processRecordingChunk,
  releaseMicStream,
  setupMicrophone,
  startRecording,
  stopRecording,
  teardownMicNormChain,
  type MicrophoneError,
  type MicrophoneInfo,
  type RecordingState,
} from './microphone';
import type { P25DecoderPool } from './p25Decoder';
import type { P25Encoder } from './p25Encoder';
import {
  clamp,
  computeRadioFxParams,
  createClassicDistortionCurve,
  createTubeSaturationCurve,
  type RadioFxConfig,
  type RadioFxParams,
} from './radioFx';
import {
  applySignalDegradation,
  computeSignalDegradationParams,
  createSignalDegradationNodes,
  registerSignalWorklet,
  type SignalDegradationParams,
  type SignalNodes,
} from './signalDegradation';
import { ToneManager, type ToneDefinition } from './toneTables';
import { adjustToneVolumes, playTone, playToneSequence, playWavTone, priorityForTone, type ActiveTone } from './tonePlayer';
import {
  base64ToArrayBuffer,
  fadeAndStop,
  nuclearAudioStop,
  playAudio,
  playBufferedAudio,
  queueDecodedVoiceBuffer,
  queueVoiceChunk,
  stopAllAudio,
  stopAudio,
  type PlayerEntry,
  type VoiceBuffer,
} from './voicePlayback';

/** An encoded voice chunk as the engine hands it to the core. */
export interface VoicePayload {
  data: string;
  encoding: string;
}

/** The optional spatial-audio hook; the console never sets one. */
export interface Audio3DManager {
  setVoiceVolume(raw: number): void;
  setToneVolume(raw: number): void;
  setRadioFXInput(node: AudioNode | null): void;
  dispose(): void;
}

// A 48-byte WAV of one sample. Making (never playing) a sound from it makes the library create its
// shared context and master gain.
const PRIMING_WAV = 'data:audio/wav;base64,UklGRigAAABXQVZFZm10IBIAAAABAAEARKwAAIhYAQACABAAAABkYXRhAgAAAAEA';
const START_STEP_MS = 200;
const HEALTH_CHECK_MS = 5000;
const STUCK_BUFFER_MS = 5000;
const STUCK_TRANSMISSION_MS = 30000;
const ORPHAN_SOUND_S = 30;

export class AudioManager {
  static IDLE_RELEASE_MS = 30000;

  // Voice playback
  players = new Map<string, PlayerEntry>();
  audioBuffers = new Map<string, VoiceBuffer>();
  BUFFER_DELAY = 100;
  blockedUsers = new Set<string>();

  // Tones
  toneManager: ToneManager;
  model = 'default';
  _activeTones = new Map<symbol, ActiveTone>();

  // Levels
  _masterVolume = 0.8;
  _toneVolume = 0.08;
  _mute2DMultiplier = 1;
  _rawVoiceVolume = 100;
  _rawToneVolume = 25;
  _voiceMultiplier = 0.6;
  _toneMultiplier = 0.28;

  // Contexts
  audioContext: AudioContext | null = null;
  toneAudioContext: AudioContext | null = null;

  // Radio effects chain
  radioFxConfig: RadioFxConfig = {};
  fxInputGain: GainNode | null = null;
  fxHighpass: BiquadFilterNode | null = null;
  fxLowpass: BiquadFilterNode | null = null;
  fxSoftener1: BiquadFilterNode | null = null;
  fxSoftener2: BiquadFilterNode | null = null;
  fxPreCompressor: DynamicsCompressorNode | null = null;
  fxCompressor: DynamicsCompressorNode | null = null;
  fxLimiter: DynamicsCompressorNode | null = null;
  fxWaveshaper: WaveShaperNode | null = null;
  fxMidEQ: BiquadFilterNode | null = null;
  voiceVolumeNode: GainNode | null = null;
  fxOutputGain: GainNode | null = null;
  sfxGainNode: GainNode | null = null;
  bgAudioGainNode: GainNode | null = null;
  radioFXInput: AudioNode | null = null;
  _fxChainRetries = 0;

  // Signal degradation
  _signalStrength = 5;
  _signalDegradationEnabled = true;
  _signalDegradationIntensity = 25;
  _workletContexts = new WeakSet<BaseAudioContext>();
  _pendingWorkletContexts = new WeakSet<BaseAudioContext>();
  _rxSignalNodes: SignalNodes | null = null;
  _micSignalNodes: SignalNodes | null = null;

  // Microphone and recorder
  recording: RecordingState = { mediaRecorder: null, stream: null, isRecording: false, recordCycleTimer: null };
  micHighpass: BiquadFilterNode | null = null;
  micCompressor: DynamicsCompressorNode | null = null;
  micLimiter: DynamicsCompressorNode | null = null;
  micGain: GainNode | null = null;
  micDestination: MediaStreamAudioDestinationNode | null = null;
  _deviceChangeHandler: (() => void) | null = null;
  _idleReleaseTimer: ReturnType<typeof setTimeout> | null = null;
  /** Wall-clock ms at which the stream is to be let go: 30 s after the last transmission. */
  _idleReleaseDue: number | null = null;
  _acquirePromise: Promise<boolean> | null = null;
  _acquireGeneration = 0;
  _pendingDeviceSwitch: string | undefined = undefined;
  _lastDeviceId: string | undefined = undefined;
  _lastOutputDeviceId: string | undefined = undefined;
  onMicrophonesAvailable: ((microphones: MicrophoneInfo[]) => void) | null = null;
  onMicrophoneError: ((error: MicrophoneError) => void) | null = null;

  // P25 voice path (its members are added by patchAudioManagerForP25)
  _p25DecoderPool: P25DecoderPool | null = null;
  _p25Encoder: P25Encoder | null = null;
  _p25FlushPacket: VoicePayload | null = null;
  _p25TailPending: Promise<void> | null = null;
  getAndClearP25FlushPacket?: () => VoicePayload | null;

  // Background and transmission sounds
  bgAudioBasePath = '/client/radios/default/sounds';
  backgroundPlayers = new Map<string, BackgroundEntry>();
  _gunshot: SoundObject | null = null;
  _gunshotWired = false;
  _transmissionPlaying = false;
  _transmissionStartTime = 0;
  _transmissionCleanupTimer: ReturnType<typeof setTimeout> | null = null;
  _sirenPlayers = new Map<string, string>();
  _heliPlayers = new Map<string, string>();

  _healthCheckInterval: ReturnType<typeof setInterval> | null = null;
  _audio3dManager: Audio3DManager | null = null;
  _startTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(toneManager?: ToneManager) {
    this.toneManager = toneManager ?? new ToneManager();
    void this.toneManager.load('default');
    try {
      playbackLibrary.setAutoSuspend(false);
      playbackLibrary.createSound({ src: [PRIMING_WAV], volume: 0 });
    } catch (err) {
      console.error('[audio] Playback library could not start:', err);
    }
    this._startTimer = setTimeout(() => this._finishStart(), START_STEP_MS);
  }

  _finishStart(): void {
    this._startTimer = null;
    try {
      const context = playbackLibrary.context();
      if (context) {
        playbackLibrary.setGlobalVolume(1);
        this.registerSignalWorklet(context);
        this.ensureFXChain();
        this.getToneAudioContext();
      }
    } catch (err) {
      console.error('[audio] Engine start-up step failed:', err);
    }
    this._preloadGunshot();
    this.startHealthCheck();
  }

  // ---- Contexts ----

  getAudioContext(): AudioContext {
    const library = playbackLibrary.context();
    if (library && library.state !== 'closed') {
      if (library !== this.audioContext && this.fxInputGain) {
        // The library made a new context: the next ensureFXChain builds a chain on it.
        this.fxInputGain = null;
        this.fxOutputGain = null;
        this._rxSignalNodes = null;
        const master = playbackLibrary.masterGain();
        if (master) master._KestrinRouted = false;
        this._audio3dManager?.setRadioFXInput(null);
      }
      this.audioContext = library;
      return library;
    }
    if (!this.audioContext) this.audioContext = new AudioContext();
    return this.audioContext;
  }

  getToneAudioContext(): AudioContext {
    if (this.toneAudioContext) return this.toneAudioContext;
    this.getAudioContext();
    const context = new AudioContext();
    this.toneAudioContext = context;
    keepContextRunning(context);
    this.registerSignalWorklet(context);
    return context;
  }

  async resumeAudioContext(): Promise<void> {
    try {
      await resumeIfSuspended(this.getAudioContext());
      await resumeIfSuspended(this.toneAudioContext);
    } catch (err) {
      console.warn('[audio] Failed to resume audio contexts:', err);
    }
  }

  // ---- Volumes ----

  get masterVolume(): number {
    return this._masterVolume;
  }

  setVolumeMultipliers(voice: number, tone: number): void {
    this._voiceMultiplier = clamp(finiteOr(voice, this._voiceMultiplier), 0, 1);
    this._toneMultiplier = clamp(finiteOr(tone, this._toneMultiplier), 0, 1);
  }

  setVolume(value: number): void {
    const v = finiteOr(value, this._rawVoiceVolume);
    this._rawVoiceVolume = v;
    this._masterVolume = clamp((v / 100) * this._voiceMultiplier, 0, 1);
    for (const { sound } of this.players.values()) {
      try {
        sound.volume(this._masterVolume * this._mute2DMultiplier);
      } catch {
        // An unloaded sound takes no volume.
      }
    }
    this._ramp(this.voiceVolumeNode, this._masterVolume);
    this._audio3dManager?.setVoiceVolume(v);
  }

  setToneVolume(value: number): void {
    const v = finiteOr(value, this._rawToneVolume);
    this._rawToneVolume = v;
    this._toneVolume = clamp((v / 100) * this._toneMultiplier, 0, 1);
    this._ramp(this.sfxGainNode, this._toneVolume);
    this._ramp(this.bgAudioGainNode, clamp((v / 100) * this._voiceMultiplier, 0, 1));
    this._audio3dManager?.setToneVolume(v);
  }

  _ramp(node: GainNode | null, level: number): void {
    if (!node) return;
    try {
      rampParam(node.gain, node.context, level);
    } catch (err) {
      console.warn('[audio] Failed to ramp a level:', err);
    }
  }

  mute2DAudio(): void {
    this._mute2DMultiplier = 0;
    for (const { sound } of [...this.players.values(), ...this.backgroundPlayers.values()]) {
      try {
        sound.volume(0);
      } catch {
        // An unloaded sound is silent already.
      }
    }
    this.stopTransmissionAudio();
  }

  unmute2DAudio(): void {
    this._mute2DMultiplier = 1;
    for (const { sound } of this.players.values()) {
      try {
        sound.volume(this._masterVolume);
      } catch {
        // An unloaded sound takes no volume.
      }
    }
  }

  // ---- Blocked keys and counts ----

  blockUser(key: string): void {
    this.blockedUsers.add(key);
    this.stopAudio(key);
  }

  unblockUser(key: string): void {
    this.blockedUsers.delete(key);
  }

  isUserBlocked(key: string): boolean {
    return this.blockedUsers.has(key);
  }

  clearBlockedUsers(): void {
    this.blockedUsers.clear();
  }

  getActivePlayerCount(): number {
    return this.players.size;
  }

  getBackgroundPlayerCount(): number {
    return this.backgroundPlayers.size;
  }

  // ---- Health check and disposal ----

  checkAudioHealth(): void {
    const now = Date.now();
    for (const [key, buffer] of this.audioBuffers) {
      if (!buffer.isPlaying || !(buffer._lastChunkTime > 0)) continue;
      const age = now - buffer._lastChunkTime;
      if (age <= STUCK_BUFFER_MS) continue;
      console.warn('[audio health] audioBuffer stuck for user ' + key + ' (' + age + 'ms), resetting');
      buffer.isPlaying = false;
      buffer.chunks = [];
      buffer._lastChunkTime = 0;
    }
    if (this._transmissionPlaying && this._transmissionStartTime > 0 && now - this._transmissionStartTime > STUCK_TRANSMISSION_MS) {
      console.warn('[audio health] Transmission audio stuck for >30s, force-stopping');
      this.stopTransmissionAudio();
    }
    try {
      const held = new Set<SoundObject>([...this.players.values(), ...this.backgroundPlayers.values()].map((p) => p.sound));
      for (const sound of playbackLibrary.allSounds()) {
        if (held.has(sound) || !sound.playing() || !(sound.seek() > ORPHAN_SOUND_S)) continue;
        console.warn('[audio health] Orphaned library sound playing for >30s, fading out');
        fadeAndStop(sound);
      }
    } catch {
      // A sound that vanished mid-sweep is no longer playing.
    }
  }

  startHealthCheck(): void {
    if (this._healthCheckInterval) return;
    this._healthCheckInterval = setInterval(() => this.checkAudioHealth(), HEALTH_CHECK_MS);
  }

  stopHealthCheck(): void {
    if (this._healthCheckInterval) clearInterval(this._healthCheckInterval);
    this._healthCheckInterval = null;
  }

  dispose(): void {
    if (this._startTimer) clearTimeout(this._startTimer);
    this._startTimer = null;
    this.stopHealthCheck();
    const recorder = this.recording.mediaRecorder;
    this.recording.isRecording = false;
    if (this.recording.recordCycleTimer) clearTimeout(this.recording.recordCycleTimer);
    this.recording.recordCycleTimer = null;
    try {
      if (recorder && recorder.state === 'recording') recorder.stop();
    } catch {
      // A recorder that failed to stop is dropped anyway.
    }
    this.recording.mediaRecorder = null;
    this.releaseMicStream();
    this.stopAllAudio();
    try {
      if (this._deviceChangeHandler) navigator.mediaDevices?.removeEventListener('devicechange', this._deviceChangeHandler);
    } catch {
      // No device events to stop listening to.
    }
    this._deviceChangeHandler = null;
    closeQuietly(this.toneAudioContext);
    this.toneAudioContext = null;
    const own = this.audioContext;
    if (own !== playbackLibrary.context()) closeQuietly(own);
    this.audioContext = null;
    this.fxInputGain = null;
    this.fxOutputGain = null;
  }

  setAudio3DManager(manager: Audio3DManager | null): void {
    this._audio3dManager = manager;
    if (manager) {
      manager.setVoiceVolume(this._rawVoiceVolume);
      manager.setToneVolume(this._rawToneVolume);
    }
  }

  // ---- Radio effects chain and signal degradation ----

  ensureFXChain(): void {
    ensureFXChain(this);
  }

  setRadioFxConfig(config?: RadioFxConfig | Record<string, unknown> | null): void {
    setRadioFxConfig(this, config);
  }

  computeRadioFxParams(): RadioFxParams {
    return computeRadioFxParams(this.radioFxConfig);
  }

  createTubeSaturationCurve(amount: number): Float32Array<ArrayBuffer> {
    return createTubeSaturationCurve(amount);
  }

  createClassicDistortionCurve(amount: number): Float32Array<ArrayBuffer> {
    return createClassicDistortionCurve(amount);
  }

  registerSignalWorklet(context: BaseAudioContext): void {
    registerSignalWorklet(this, context);
  }

  createSignalDegradationNodes(context: BaseAudioContext, options: { includeNoise?: boolean } = {}): SignalNodes {
    return createSignalDegradationNodes(this, context, options);
  }

  _computeSignalDegradationParams(): SignalDegradationParams {
    return computeSignalDegradationParams(this._signalDegradationEnabled, this._signalStrength, this._signalDegradationIntensity);
  }

  _applySignalDegradation(): void {
    applySignalDegradation(this);
  }

  setSignalStrength(value: number | string): void {
    const n = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
    const strength = clamp(typeof n === 'number' && !Number.isNaN(n) ? n : 5, 1, 5);
    if (strength === this._signalStrength) return;
    this._signalStrength = strength;
    this._applySignalDegradation();
  }

  setSignalDegradationEnabled(enabled: unknown): void {
    this._signalDegradationEnabled = Boolean(enabled);
    this._applySignalDegradation();
  }

  setSignalDegradationIntensity(value: number): void {
    if (typeof value !== 'number' || Number.isNaN(value)) {
      console.warn('[signal] Ignoring a signal degradation intensity that is not a number:', value);
      return;
    }
    this._signalDegradationIntensity = clamp(value, 0, 100);
    this._applySignalDegradation();
  }

  // ---- Tones ----

  async setModel(model: string): Promise<void> {
    this.model = model;
    await this.toneManager.load(model);
  }

  getModel(): string {
    return this.model;
  }

  mergeTones(model: string, tones: unknown): void {
    this.toneManager.merge(model, tones);
  }

  getToneConfig(name: string): ToneDefinition | null {
    return this.toneManager.getTone(this.model, name);
  }

  async loadRadioTones(model: string): Promise<void> {
    await this.toneManager.load(model);
  }

  playTone(name: string): Promise<void> {
    return playTone(this, name);
  }

  async playToneSequence(steps: ToneDefinition, priority = 0): Promise<void> {
    try {
      await playToneSequence(this, steps, priority);
    } catch (err) {
      console.error('[tone] Failed to play a tone sequence:', err);
    }
  }

  playWavTone(name: string, priority = 0): Promise<void> {
    return playWavTone(this, name, priority);
  }

  _getPriorityForTone(name: string): number {
    return priorityForTone(name);
  }

  _registerActiveTone(token: symbol, priority: number, duckGain: GainNode): void {
    this._activeTones.set(token, { priority, duckGain });
    this._adjustToneVolumes();
  }

  _unregisterActiveTone(token: symbol): void {
    if (!this._activeTones.delete(token)) return;
    this._adjustToneVolumes();
  }

  _adjustToneVolumes(): void {
    adjustToneVolumes(this);
  }

  // ---- Microphone and recorder ----

  get micStreamReady(): boolean {
    return this.recording.stream !== null && this.micDestination !== null;
  }

  get lastMicDeviceId(): string | undefined {
    return this._lastDeviceId;
  }

  set lastMicDeviceId(id: string | undefined) {
    this._lastDeviceId = id;
  }

  get lastOutputDeviceId(): string | undefined {
    return this._lastOutputDeviceId;
  }

  set lastOutputDeviceId(id: string | undefined) {
    this._lastOutputDeviceId = id;
  }

  setupOutputDevice(id: string): boolean {
    this._lastOutputDeviceId = id;
    return true;
  }

  setupMicrophone(deviceId?: string, attempt = 0, maxRetries = 3): Promise<boolean> {
    return setupMicrophone(this, deviceId, attempt, maxRetries);
  }

  ensureMicStream(deviceId?: string): Promise<boolean> {
    return ensureMicStream(this, deviceId);
  }

  releaseMicStream(): void {
    releaseMicStream(this);
  }

  buildMicNormChain(stream: MediaStream): void {
    buildMicNormChain(this, stream);
  }

  teardownMicNormChain(): void {
    teardownMicNormChain(this);
  }

  startRecording(onChunk: (chunk: Blob) => void): boolean {
    return startRecording(this, onChunk);
  }

  stopRecording(): void {
    stopRecording(this);
  }

  processRecordingChunk(chunk: Blob): Promise<VoicePayload | null> {
    return processRecordingChunk(chunk);
  }

  // ---- Voice playback ----

  playAudio(key: string, source: string, third?: unknown, loop = false): void {
    playAudio(this, key, source, third, loop);
  }

  queueVoiceChunk(key: string, base64: string): Promise<void> {
    return queueVoiceChunk(this, key, base64);
  }

  queueDecodedVoiceBuffer(key: string, buffer: AudioBuffer): void {
    queueDecodedVoiceBuffer(this, key, buffer);
  }

  playBufferedAudio(key: string): void {
    playBufferedAudio(this, key);
  }

  base64ToArrayBuffer(text: string): ArrayBuffer {
    return base64ToArrayBuffer(text);
  }

  stopAudio(key: string): void {
    stopAudio(this, key);
  }

  stopAllAudio(): void {
    stopAllAudio(this);
  }

  nuclearAudioStop(): void {
    nuclearAudioStop(this);
  }

  // ---- P25 voice path (added by patchAudioManagerForP25) ----

  async flushP25(): Promise<VoicePayload | null> {
    if (typeof this.getAndClearP25FlushPacket !== 'function') return null;
    // The tail is taken once the recorder's last chunk of the transmission has been converted.
    await this._p25TailPending;
    return this.getAndClearP25FlushPacket();
  }

  // ---- Background and transmission sounds ----

  setupBackgroundAudio(key: string, source: string, kind: BackgroundKind): void {
    setupBackgroundAudio(this, key, source, kind);
  }

  stopBackgroundAudio(key: string): void {
    stopBackgroundAudio(this, key);
  }

  startSirenForPlayer(player: unknown, file?: unknown): void {
    startSirenForPlayer(this, player, file);
  }

  changeSirenForPlayer(player: unknown, file?: unknown): void {
    if (!this._sirenPlayers.has(String(player))) return;
    this.stopSirenForPlayer(player);
    this.startSirenForPlayer(player, file);
  }

  stopSirenForPlayer(player: unknown): void {
    stopSirenForPlayer(this, player);
  }

  stopAllSirens(): void {
    for (const player of [...this._sirenPlayers.keys()]) this.stopSirenForPlayer(player);
  }

  startHeliForPlayer(player: unknown): void {
    startHeliForPlayer(this, player);
  }

  stopHeliForPlayer(player: unknown): void {
    stopHeliForPlayer(this, player);
  }

  stopAllHelis(): void {
    for (const player of [...this._heliPlayers.keys()]) this.stopHeliForPlayer(player);
  }

  stopAllBackgroundSounds(): void {
    this.stopAllSirens();
    this.stopAllHelis();
    this.stopTransmissionAudio();
  }

  playGunshot(volume: number): void {
    playGunshot(this, volume);
  }

  _preloadGunshot(): void {
    preloadGunshot(this);
  }

  _wireGunshotToBgGain(): void {
    wireGunshotToBgGain(this);
  }

  static gunshotVolumeFromDistance(distance: number | null | undefined): number {
    return gunshotVolumeFromDistance(distance);
  }

  startTransmissionAudio(): void {
    startTransmissionAudio(this);
  }

  stopTransmissionAudio(): void {
    stopTransmissionAudio(this);
  }
}

function closeQuietly(context: BaseAudioContext | null): void {
  if (!context || context.state === 'closed' || typeof (context as AudioContext).close !== 'function') return;
  try {
    (context as AudioContext).close().catch(() => {});
  } catch {
    // Closing is best effort: the page is letting the engine go.
  }
}

function finiteOr(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}
