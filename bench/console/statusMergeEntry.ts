// What the status-merge benchmark drives: the core's real fetch and merge, nothing stubbed.
export { fetchStatus, mergeStatusIntoBoard } from '../../console/core/board';
export { parseStatusAnswer } from '../../console/core/answers';
export { dispatchState, setDispatchState, channelStateCache, playerInfoCache } from '../../console/core/state';
