// The radio audio engine: the two audio contexts, the volume model, the effects chain, tones,
// microphone capture, voice playback and background sounds. The console core makes one engine
// and keeps it for the page's life. Each concern's algorithm lives in its own file; tones,
// background sounds, the effects chain, signal degradation, voice playback and the microphone are
// units that own their state, and this class composes them, holds the levels and the contexts, and
// keeps every public member.
import { keepContextRunning, resumeIfSuspended } from './audioContexts';
import { BackgroundSounds, gunshotVolumeFromDistance, type BackgroundEntry, type BackgroundKind } from './backgroundSounds';
import { base64ToArrayBuffer } from './base64';
import { FxChain } from './fxChain';
import { playbackLibrary, type SoundObject } from './howlerAdapter';
import { rampParam } from './levelRamp';
import {
  Microphone,
  processRecordingChunk,
  type MicrophoneError,
  type MicrophoneInfo,
  type RecordingState,
  type VoicePayload,
} from './microphone';
import type { P25DecoderPool } from './p25Decoder';
import type { P25Encoder } from './p25Encoder';
import {
  clamp,
  createClassicDistortionCurve,
  createTubeSaturationCurve,
  type RadioFxConfig,
  type RadioFxParams,
} from './radioFx';
import { SignalDegradation, type SignalDegradationParams, type SignalNodes } from './signalDegradation';
import { fadeAndStop } from './soundFades';
import { ToneManager, type ToneDefinition } from './toneTables';
import { priorityForTone, TonePlayer, type ActiveTone } from './tonePlayer';
import { VoicePlayback, type PlayerEntry, type VoiceBuffer } from './voicePlayback';

export type { VoicePayload };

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

  // Voice playback: the queues and players. Voice plays through the engine's members as they are
  // at the call, since the P25 path wraps them.
  readonly voice = new VoicePlayback({
    isBlocked: (key) => this.blockedUsers.has(key),
    mute2DMultiplier: () => this._mute2DMultiplier,
    masterVolume: () => this._masterVolume,
    fxInput: () => this.fxInputGain,
    soundGain: () => this.sfxGainNode,
    ensureFXChain: () => this.ensureFXChain(),
    getAudioContext: () => this.getAudioContext(),
    base64ToArrayBuffer: (text) => this.base64ToArrayBuffer(text),
    queueVoiceChunk: (key, text) => this.queueVoiceChunk(key, text),
    playBufferedAudio: (key) => this.playBufferedAudio(key),
    stopAudio: (key) => this.stopAudio(key),
  });
  blockedUsers = new Set<string>();

  // Tones: the tables, the current model and the tones playing
  readonly tones: TonePlayer;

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

  // Signal degradation: the stage behind the voice level and the one in the microphone chain
  readonly signal = new SignalDegradation({
    playbackContext: () => this.audioContext,
    toneContext: () => this.toneAudioContext,
  });

  // Radio effects chain: a retry builds through the engine's member
  readonly fx = new FxChain(
    {
      audioContext: () => this.getAudioContext(),
      voiceLevel: () => this._masterVolume,
      toneLevel: () => this._toneVolume,
      backgroundLevel: () => this._backgroundLevel(this._rawToneVolume),
      ensureFXChain: () => this.ensureFXChain(),
      setSpatialInput: (node) => this._audio3dManager?.setRadioFXInput(node),
    },
    this.signal,
  );

  // Microphone and recorder: the stream, its chain, the recorder and its timers
  readonly mic = new Microphone(
    {
      idleReleaseMs: () => (this.constructor as typeof AudioManager).IDLE_RELEASE_MS,
      getToneAudioContext: () => this.getToneAudioContext(),
      createSignalDegradationNodes: (context, options) => this.createSignalDegradationNodes(context, options),
      setupMicrophone: (deviceId, attempt, maxRetries) => this.setupMicrophone(deviceId, attempt, maxRetries),
      ensureMicStream: (deviceId) => this.ensureMicStream(deviceId),
      releaseMicStream: () => this.releaseMicStream(),
    },
    this.signal,
  );
  _lastOutputDeviceId: string | undefined = undefined;

  // P25 voice path (its members are added by patchAudioManagerForP25)
  _p25DecoderPool: P25DecoderPool | null = null;
  _p25Encoder: P25Encoder | null = null;
  _p25FlushPacket: VoicePayload | null = null;
  _p25TailPending: Promise<void> | null = null;
  getAndClearP25FlushPacket?: () => VoicePayload | null;

  // Background and transmission sounds. The noise plays through the engine's player members as
  // they are at the call, since the P25 path wraps them.
  readonly background = new BackgroundSounds({
    mute2DMultiplier: () => this._mute2DMultiplier,
    ensureFXChain: () => this.ensureFXChain(),
    backgroundGain: () => this.bgAudioGainNode,
    soundGain: () => this.sfxGainNode,
    playAudio: (key, source, volume, loop) => this.playAudio(key, source, volume, loop),
    stopAudio: (key) => this.stopAudio(key),
  });

  _healthCheckInterval: ReturnType<typeof setInterval> | null = null;
  _audio3dManager: Audio3DManager | null = null;
  _startTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(toneManager?: ToneManager) {
    // A named tone plays through the engine's members, so a wrapper of one of them is heard.
    this.tones = new TonePlayer(toneManager ?? new ToneManager(), {
      toneContext: () => this.getToneAudioContext(),
      startLevel: () => this._toneVolume * this._mute2DMultiplier,
      playToneSequence: (steps, priority) => this.playToneSequence(steps, priority),
      playWavTone: (name, priority) => this.playWavTone(name, priority),
    });
    void this.tones.toneManager.load('default');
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
        this.fx.forget();
        this.signal.rxNodes = null;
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
    this._ramp(this.bgAudioGainNode, this._backgroundLevel(v));
    this._audio3dManager?.setToneVolume(v);
  }

  /** The background loops follow the tone setting at the voice multiplier. */
  _backgroundLevel(rawToneVolume: number): number {
    return clamp((rawToneVolume / 100) * this._voiceMultiplier, 0, 1);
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
      console.warn('[audio health] audioBuffer stuck for user ' + key + ' (' + Math.round(age) + 'ms), resetting');
      buffer.isPlaying = false;
      buffer.chunks = [];
      buffer._lastChunkTime = 0;
    }
    const noise = this.background;
    if (noise.transmissionPlaying && noise.transmissionStartTime > 0 && now - noise.transmissionStartTime > STUCK_TRANSMISSION_MS) {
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
    this.fx.forget();
  }

  setAudio3DManager(manager: Audio3DManager | null): void {
    this._audio3dManager = manager;
    if (manager) {
      manager.setVoiceVolume(this._rawVoiceVolume);
      manager.setToneVolume(this._rawToneVolume);
    }
  }

  // ---- Radio effects chain and signal degradation ----

  get radioFxConfig(): RadioFxConfig {
    return this.fx.config;
  }

  set radioFxConfig(value: RadioFxConfig) {
    this.fx.config = value;
  }

  get fxInputGain(): GainNode | null {
    return this.fx.fxInputGain;
  }

  set fxInputGain(value: GainNode | null) {
    this.fx.fxInputGain = value;
  }

  get fxHighpass(): BiquadFilterNode | null {
    return this.fx.fxHighpass;
  }

  set fxHighpass(value: BiquadFilterNode | null) {
    this.fx.fxHighpass = value;
  }

  get fxLowpass(): BiquadFilterNode | null {
    return this.fx.fxLowpass;
  }

  set fxLowpass(value: BiquadFilterNode | null) {
    this.fx.fxLowpass = value;
  }

  get fxSoftener1(): BiquadFilterNode | null {
    return this.fx.fxSoftener1;
  }

  set fxSoftener1(value: BiquadFilterNode | null) {
    this.fx.fxSoftener1 = value;
  }

  get fxSoftener2(): BiquadFilterNode | null {
    return this.fx.fxSoftener2;
  }

  set fxSoftener2(value: BiquadFilterNode | null) {
    this.fx.fxSoftener2 = value;
  }

  get fxPreCompressor(): DynamicsCompressorNode | null {
    return this.fx.fxPreCompressor;
  }

  set fxPreCompressor(value: DynamicsCompressorNode | null) {
    this.fx.fxPreCompressor = value;
  }

  get fxCompressor(): DynamicsCompressorNode | null {
    return this.fx.fxCompressor;
  }

  set fxCompressor(value: DynamicsCompressorNode | null) {
    this.fx.fxCompressor = value;
  }

  get fxLimiter(): DynamicsCompressorNode | null {
    return this.fx.fxLimiter;
  }

  set fxLimiter(value: DynamicsCompressorNode | null) {
    this.fx.fxLimiter = value;
  }

  get fxWaveshaper(): WaveShaperNode | null {
    return this.fx.fxWaveshaper;
  }

  set fxWaveshaper(value: WaveShaperNode | null) {
    this.fx.fxWaveshaper = value;
  }

  get fxMidEQ(): BiquadFilterNode | null {
    return this.fx.fxMidEQ;
  }

  set fxMidEQ(value: BiquadFilterNode | null) {
    this.fx.fxMidEQ = value;
  }

  get voiceVolumeNode(): GainNode | null {
    return this.fx.voiceVolumeNode;
  }

  set voiceVolumeNode(value: GainNode | null) {
    this.fx.voiceVolumeNode = value;
  }

  get fxOutputGain(): GainNode | null {
    return this.fx.fxOutputGain;
  }

  set fxOutputGain(value: GainNode | null) {
    this.fx.fxOutputGain = value;
  }

  get sfxGainNode(): GainNode | null {
    return this.fx.sfxGainNode;
  }

  set sfxGainNode(value: GainNode | null) {
    this.fx.sfxGainNode = value;
  }

  get bgAudioGainNode(): GainNode | null {
    return this.fx.bgAudioGainNode;
  }

  set bgAudioGainNode(value: GainNode | null) {
    this.fx.bgAudioGainNode = value;
  }

  get radioFXInput(): AudioNode | null {
    return this.fx.radioFXInput;
  }

  set radioFXInput(value: AudioNode | null) {
    this.fx.radioFXInput = value;
  }

  get _fxChainRetries(): number {
    return this.fx.retries;
  }

  set _fxChainRetries(value: number) {
    this.fx.retries = value;
  }

  get _signalStrength(): number {
    return this.signal.strength;
  }

  set _signalStrength(value: number) {
    this.signal.strength = value;
  }

  get _signalDegradationEnabled(): boolean {
    return this.signal.enabled;
  }

  set _signalDegradationEnabled(value: boolean) {
    this.signal.enabled = value;
  }

  get _signalDegradationIntensity(): number {
    return this.signal.intensity;
  }

  set _signalDegradationIntensity(value: number) {
    this.signal.intensity = value;
  }

  get _rxSignalNodes(): SignalNodes | null {
    return this.signal.rxNodes;
  }

  set _rxSignalNodes(value: SignalNodes | null) {
    this.signal.rxNodes = value;
  }

  get _micSignalNodes(): SignalNodes | null {
    return this.signal.micNodes;
  }

  set _micSignalNodes(value: SignalNodes | null) {
    this.signal.micNodes = value;
  }

  get _workletContexts(): WeakSet<BaseAudioContext> {
    return this.signal.workletContexts;
  }

  get _pendingWorkletContexts(): WeakSet<BaseAudioContext> {
    return this.signal.pendingWorkletContexts;
  }

  ensureFXChain(): void {
    this.fx.ensure();
  }

  setRadioFxConfig(config?: RadioFxConfig | Record<string, unknown> | null): void {
    this.fx.setConfig(config);
  }

  computeRadioFxParams(): RadioFxParams {
    return this.fx.params();
  }

  createTubeSaturationCurve(amount: number): Float32Array<ArrayBuffer> {
    return createTubeSaturationCurve(amount);
  }

  createClassicDistortionCurve(amount: number): Float32Array<ArrayBuffer> {
    return createClassicDistortionCurve(amount);
  }

  registerSignalWorklet(context: BaseAudioContext): void {
    this.signal.registerWorklet(context);
  }

  createSignalDegradationNodes(context: BaseAudioContext, options: { includeNoise?: boolean } = {}): SignalNodes {
    return this.signal.createNodes(context, options);
  }

  _computeSignalDegradationParams(): SignalDegradationParams {
    return this.signal.params();
  }

  _applySignalDegradation(): void {
    this.signal.apply();
  }

  setSignalStrength(value: number | string): void {
    this.signal.setStrength(value);
  }

  setSignalDegradationEnabled(enabled: unknown): void {
    this.signal.setEnabled(enabled);
  }

  setSignalDegradationIntensity(value: number): void {
    this.signal.setIntensity(value);
  }

  // ---- Tones ----

  get toneManager(): ToneManager {
    return this.tones.toneManager;
  }

  get model(): string {
    return this.tones.model;
  }

  set model(model: string) {
    this.tones.model = model;
  }

  get _activeTones(): Map<symbol, ActiveTone> {
    return this.tones.activeTones;
  }

  setModel(model: string): Promise<void> {
    return this.tones.setModel(model);
  }

  getModel(): string {
    return this.tones.model;
  }

  mergeTones(model: string, tones: unknown): void {
    this.tones.toneManager.merge(model, tones);
  }

  getToneConfig(name: string): ToneDefinition | null {
    return this.tones.definition(name);
  }

  async loadRadioTones(model: string): Promise<void> {
    await this.tones.toneManager.load(model);
  }

  playTone(name: string): Promise<void> {
    return this.tones.playTone(name);
  }

  playToneSequence(steps: ToneDefinition, priority = 0): Promise<void> {
    return this.tones.playSequence(steps, priority);
  }

  playWavTone(name: string, priority = 0): Promise<void> {
    return this.tones.playWav(name, priority);
  }

  _getPriorityForTone(name: string): number {
    return priorityForTone(name);
  }

  _registerActiveTone(token: symbol, priority: number, duckGain: GainNode): void {
    this.tones.register(token, priority, duckGain);
  }

  _unregisterActiveTone(token: symbol): void {
    this.tones.unregister(token);
  }

  _adjustToneVolumes(): void {
    this.tones.adjustLevels();
  }

  // ---- Microphone and recorder ----

  get micStreamReady(): boolean {
    return this.mic.streamReady;
  }

  get recording(): RecordingState {
    return this.mic.recording;
  }

  set recording(value: RecordingState) {
    this.mic.recording = value;
  }

  get micHighpass(): BiquadFilterNode | null {
    return this.mic.micHighpass;
  }

  set micHighpass(value: BiquadFilterNode | null) {
    this.mic.micHighpass = value;
  }

  get micCompressor(): DynamicsCompressorNode | null {
    return this.mic.micCompressor;
  }

  set micCompressor(value: DynamicsCompressorNode | null) {
    this.mic.micCompressor = value;
  }

  get micLimiter(): DynamicsCompressorNode | null {
    return this.mic.micLimiter;
  }

  set micLimiter(value: DynamicsCompressorNode | null) {
    this.mic.micLimiter = value;
  }

  get micGain(): GainNode | null {
    return this.mic.micGain;
  }

  set micGain(value: GainNode | null) {
    this.mic.micGain = value;
  }

  get micDestination(): MediaStreamAudioDestinationNode | null {
    return this.mic.micDestination;
  }

  set micDestination(value: MediaStreamAudioDestinationNode | null) {
    this.mic.micDestination = value;
  }

  get _deviceChangeHandler(): (() => void) | null {
    return this.mic._deviceChangeHandler;
  }

  set _deviceChangeHandler(value: (() => void) | null) {
    this.mic._deviceChangeHandler = value;
  }

  get _idleReleaseTimer(): ReturnType<typeof setTimeout> | null {
    return this.mic._idleReleaseTimer;
  }

  set _idleReleaseTimer(value: ReturnType<typeof setTimeout> | null) {
    this.mic._idleReleaseTimer = value;
  }

  get _idleReleaseDue(): number | null {
    return this.mic._idleReleaseDue;
  }

  set _idleReleaseDue(value: number | null) {
    this.mic._idleReleaseDue = value;
  }

  get _acquirePromise(): Promise<boolean> | null {
    return this.mic._acquirePromise;
  }

  set _acquirePromise(value: Promise<boolean> | null) {
    this.mic._acquirePromise = value;
  }

  get _acquireGeneration(): number {
    return this.mic._acquireGeneration;
  }

  set _acquireGeneration(value: number) {
    this.mic._acquireGeneration = value;
  }

  get _pendingDeviceSwitch(): string | undefined {
    return this.mic._pendingDeviceSwitch;
  }

  set _pendingDeviceSwitch(value: string | undefined) {
    this.mic._pendingDeviceSwitch = value;
  }

  get _lastDeviceId(): string | undefined {
    return this.mic._lastDeviceId;
  }

  set _lastDeviceId(value: string | undefined) {
    this.mic._lastDeviceId = value;
  }

  get onMicrophonesAvailable(): ((microphones: MicrophoneInfo[]) => void) | null {
    return this.mic.onMicrophonesAvailable;
  }

  set onMicrophonesAvailable(value: ((microphones: MicrophoneInfo[]) => void) | null) {
    this.mic.onMicrophonesAvailable = value;
  }

  get onMicrophoneError(): ((error: MicrophoneError) => void) | null {
    return this.mic.onMicrophoneError;
  }

  set onMicrophoneError(value: ((error: MicrophoneError) => void) | null) {
    this.mic.onMicrophoneError = value;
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
    return this.mic.setup(deviceId, attempt, maxRetries);
  }

  ensureMicStream(deviceId?: string): Promise<boolean> {
    return this.mic.ensureStream(deviceId);
  }

  releaseMicStream(): void {
    this.mic.release();
  }

  buildMicNormChain(stream: MediaStream): void {
    this.mic.buildChain(stream);
  }

  teardownMicNormChain(): void {
    this.mic.teardownChain();
  }

  startRecording(onChunk: (chunk: Blob) => void): boolean {
    return this.mic.startRecording(onChunk);
  }

  stopRecording(): void {
    this.mic.stopRecording();
  }

  processRecordingChunk(chunk: Blob): Promise<VoicePayload | null> {
    return processRecordingChunk(chunk);
  }

  // ---- Voice playback ----

  get players(): Map<string, PlayerEntry> {
    return this.voice.players;
  }

  get audioBuffers(): Map<string, VoiceBuffer> {
    return this.voice.audioBuffers;
  }

  get BUFFER_DELAY(): number {
    return this.voice.bufferDelay;
  }

  set BUFFER_DELAY(ms: number) {
    this.voice.bufferDelay = ms;
  }

  playAudio(key: string, source: string, third?: unknown, loop = false): void {
    this.voice.play(key, source, third, loop);
  }

  queueVoiceChunk(key: string, base64: string): Promise<void> {
    return this.voice.queueChunk(key, base64);
  }

  queueDecodedVoiceBuffer(key: string, buffer: AudioBuffer): void {
    this.voice.queueDecoded(key, buffer);
  }

  playBufferedAudio(key: string): void {
    this.voice.playBuffered(key);
  }

  base64ToArrayBuffer(text: string): ArrayBuffer {
    return base64ToArrayBuffer(text);
  }

  stopAudio(key: string): void {
    this.voice.stop(key);
  }

  // ---- Stopping everything (it spans voice, sound files and background sounds) ----

  stopAllAudio(): void {
    for (const key of [...this.players.keys()]) this.stopAudio(key);
    for (const key of [...this.backgroundPlayers.keys()]) this.stopBackgroundAudio(key);
    for (const key of [...this.audioBuffers.keys()]) this.stopAudio(key);
  }

  nuclearAudioStop(): void {
    for (const sound of playbackLibrary.allSounds()) {
      try {
        if (sound.playing()) sound.stop();
      } catch {
        // Keep stopping the others.
      }
    }
    this.stopAllBackgroundSounds();
    this.stopAllAudio();
    try {
      this._audio3dManager?.dispose();
    } catch {
      // The hook is gone either way.
    }
    this._transmissionPlaying = false;
    this._transmissionStartTime = 0;
    if (this._transmissionCleanupTimer) clearTimeout(this._transmissionCleanupTimer);
    this._transmissionCleanupTimer = null;
  }

  // ---- P25 voice path (added by patchAudioManagerForP25) ----

  async flushP25(): Promise<VoicePayload | null> {
    if (typeof this.getAndClearP25FlushPacket !== 'function') return null;
    // The tail is taken once the recorder's last chunk of the transmission has been converted.
    await this._p25TailPending;
    return this.getAndClearP25FlushPacket();
  }

  // ---- Background and transmission sounds ----

  get bgAudioBasePath(): string {
    return this.background.basePath;
  }

  set bgAudioBasePath(path: string) {
    this.background.basePath = path;
  }

  get backgroundPlayers(): Map<string, BackgroundEntry> {
    return this.background.loops;
  }

  get _sirenPlayers(): Map<string, string> {
    return this.background.sirens;
  }

  get _heliPlayers(): Map<string, string> {
    return this.background.helis;
  }

  get _gunshot(): SoundObject | null {
    return this.background.gunshot;
  }

  get _gunshotWired(): boolean {
    return this.background.gunshotWired;
  }

  get _transmissionPlaying(): boolean {
    return this.background.transmissionPlaying;
  }

  set _transmissionPlaying(playing: boolean) {
    this.background.transmissionPlaying = playing;
  }

  get _transmissionStartTime(): number {
    return this.background.transmissionStartTime;
  }

  set _transmissionStartTime(time: number) {
    this.background.transmissionStartTime = time;
  }

  get _transmissionCleanupTimer(): ReturnType<typeof setTimeout> | null {
    return this.background.transmissionCleanupTimer;
  }

  set _transmissionCleanupTimer(timer: ReturnType<typeof setTimeout> | null) {
    this.background.transmissionCleanupTimer = timer;
  }

  setupBackgroundAudio(key: string, source: string, kind: BackgroundKind): void {
    this.background.startLoop(key, source, kind);
  }

  stopBackgroundAudio(key: string): void {
    this.background.stopLoop(key);
  }

  startSirenForPlayer(player: unknown, file?: unknown): void {
    this.background.startSiren(player, file);
  }

  changeSirenForPlayer(player: unknown, file?: unknown): void {
    this.background.changeSiren(player, file);
  }

  stopSirenForPlayer(player: unknown): void {
    this.background.stopSiren(player);
  }

  stopAllSirens(): void {
    this.background.stopAllSirens();
  }

  startHeliForPlayer(player: unknown): void {
    this.background.startHeli(player);
  }

  stopHeliForPlayer(player: unknown): void {
    this.background.stopHeli(player);
  }

  stopAllHelis(): void {
    this.background.stopAllHelis();
  }

  stopAllBackgroundSounds(): void {
    this.background.stopAll();
  }

  playGunshot(volume: number): void {
    this.background.playGunshot(volume);
  }

  _preloadGunshot(): void {
    this.background.preloadGunshot();
  }

  _wireGunshotToBgGain(): void {
    this.background.wireGunshot();
  }

  static gunshotVolumeFromDistance(distance: number | null | undefined): number {
    return gunshotVolumeFromDistance(distance);
  }

  startTransmissionAudio(): void {
    this.background.startTransmission();
  }

  stopTransmissionAudio(): void {
    this.background.stopTransmission();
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
