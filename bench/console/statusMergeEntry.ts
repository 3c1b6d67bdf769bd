// What the status-merge benchmark drives: the core's real fetch and merge, nothing stubbed.
export { requestStatus, mergeStatusIntoBoard } from '../../console/core/actions/board';
export { parseStatusAnswer } from '../../console/core/wire/answers';
export { dispatchState, setDispatchState, channelStateCache, playerInfoCache } from '../../console/core/state';
